// Failure texts of the session store that other modules recognise.
export const NOT_AUTHENTICATED = 'not_authenticated';
export const AUTH_UNAVAILABLE_IN_DEV = 'firebase_auth_unavailable_in_dev_mode';
