// Filled in by the page build from the project's identity.
declare const __VELLUMO_VERSION__: string;
declare const __VELLUMO_PRODUCT__: string;
declare const __VELLUMO_IDENTIFIER__: string;
declare const __VELLUMO_UPDATE_FEED__: string;
declare const __VELLUMO_DONATION_URL__: string;
declare const __VELLUMO_PROBLEM_REPORT_URL__: string;
