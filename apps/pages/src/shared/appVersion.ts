/** The version of this app, named wherever the desk gives none. */
export const APP_VERSION = "0.3.0";
