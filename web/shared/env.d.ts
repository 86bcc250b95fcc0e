/// <reference types="vite/client" />

// Build-time settings, fixed when the pages are built (see vite.config.ts).
interface ImportMetaEnv {
  readonly API_BASE_URL?: string;
  readonly DEV_AUTH?: string;
  readonly DEV_USER_ID?: string;
  readonly DEV_ORGANIZATION_ID?: string;
}
