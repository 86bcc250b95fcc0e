export { ApiClient } from './client';
export { ApiError } from './error';
export type { AddressSource, HeaderSource, RequestOptions } from './transport';
export type * from './organization';
export type * from './documents';
export type * from './settings';
export type * from './office';
export type * from './deadlines';
