// Two strings starting with #, only the first a hex colour.
const char *const tone = "#2e7d32";
const char *const anchor = "#top";
