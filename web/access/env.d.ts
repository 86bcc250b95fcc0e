// The source revision the assets were built from (set by the build; may be absent).
interface ImportMetaEnv {
  readonly BUILD_REVISION?: string;
}
