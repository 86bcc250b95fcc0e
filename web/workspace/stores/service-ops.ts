// The service operations a store needs, as plain methods (the client binds `this` itself).
import type { ApiClient } from '../../shared/api';

export type ServiceOps<K extends keyof ApiClient> = { [P in K]: OmitThisParameter<ApiClient[P]> };
