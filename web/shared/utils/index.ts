export * from './cnj';
export * from './texts';
export * from './constants';
export { createOfficeProfileLoader, officeProfileHook, useOfficeProfile, type OfficeProfileLoader } from './office-profile';
export { PanelRow, SectionLabel } from './components';
export * from './dates';
