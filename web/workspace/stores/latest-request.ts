// Newest request wins: each read takes a ticket, and its answer is applied only while no
// newer read of the same kind has started since.
export interface LatestRequest {
  /** Starts a read; the returned check is true while it is still the newest. */
  begin(): () => boolean;
}

export function latestRequest(): LatestRequest {
  let newest = 0;
  return {
    begin() {
      newest += 1;
      const ticket = newest;
      return () => ticket === newest;
    },
  };
}
