// Filled in by the page build from the project's identity.
declare const __VELLUMO_VERSION__: string;
declare const __VELLUMO_PRODUCT__: string;
