// The main workspace's long-lived objects, made together on first use and kept for
// the page's life. The chat socket is passed in as a maker so this module does not
// depend on its transport.
import { ApiClient } from './api';
import { loadWebConfig, type WebConfig } from './config';
import { SessionStore } from './session';
import { UploadService } from './upload';

export interface Services<Chat> {
  config: WebConfig;
  session: SessionStore;
  api: ApiClient;
  chat: Chat;
  upload: UploadService;
}

export function servicesAccessor<Chat>(makeChat: (config: WebConfig, session: SessionStore) => Chat): () => Services<Chat> {
  let services: Services<Chat> | null = null;
  return () => {
    if (services === null) {
      const config = loadWebConfig();
      const session = new SessionStore(config);
      const api = new ApiClient(config, session);
      const chat = makeChat(config, session);
      services = { config, session, api, chat, upload: new UploadService(api) };
    }
    return services;
  };
}
