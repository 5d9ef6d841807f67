// The page's entry module.
export {};
