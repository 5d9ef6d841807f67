// Runs only when module scripts load under the policy with a script MIME type.
import { marker } from "./policy-dependency.js";

document.documentElement.dataset.module = marker;
