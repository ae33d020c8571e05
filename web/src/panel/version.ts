// The version text the manager shows; the build fills it in from the project's identity.
export const APP_VERSION: string = __VELLUMO_VERSION__;
export const PRODUCT_NAME: string = __VELLUMO_PRODUCT__;
