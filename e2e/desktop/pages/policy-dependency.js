export const marker = "loaded";
