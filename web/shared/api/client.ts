// The service client: the request core plus every named operation of the families.
import { deadlinesApi, type DeadlinesApi } from './deadlines';
import { documentsApi, type DocumentsApi } from './documents';
import { officeApi, type OfficeApi } from './office';
import { organizationApi, type OrganizationApi } from './organization';
import { settingsApi, type SettingsApi } from './settings';
import { ApiTransport } from './transport';

export class ApiClient extends ApiTransport {}

// The family modules hold the operations; the client carries them as its methods.
export interface ApiClient extends OrganizationApi, DocumentsApi, SettingsApi, OfficeApi, DeadlinesApi {}
Object.assign(ApiClient.prototype, organizationApi, documentsApi, settingsApi, officeApi, deadlinesApi);
