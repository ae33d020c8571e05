// The version text the manager shows; the build fills it in from the project's identity.
export const APP_VERSION: string = __VELLUMO_VERSION__;
export const PRODUCT_NAME: string = __VELLUMO_PRODUCT__;
// The application identifier, which names the data folder.
export const APP_IDENTIFIER: string = __VELLUMO_IDENTIFIER__;
// The two links the About page opens (the only ones the native side accepts) and the
// release feed the update check reads.
export const DONATION_URL: string = __VELLUMO_DONATION_URL__;
export const PROBLEM_REPORT_URL: string = __VELLUMO_PROBLEM_REPORT_URL__;
export const UPDATE_FEED: string = __VELLUMO_UPDATE_FEED__;
