// The service search behind the palette: from the third character, 250 ms after the last change;
// only the newest query's answer counts, and nothing lands after the palette has closed.
import { useEffect, useRef, useState } from 'react';
import type { SearchHit } from '../../../shared/api';
import { PILOT_CASE_ID } from '../../../shared/utils/constants';
import type { ViewReads } from '../../stores/context';
import { latestRequest } from '../../stores/latest-request';

export const MIN_SEARCH_LENGTH = 3;
export const SEARCH_DELAY_MS = 250;

export interface PaletteSearch {
  hits: SearchHit[];
  searching: boolean;
  searchFailed: boolean;
}

export function usePaletteSearch(query: string, api: Pick<ViewReads, 'searchContext'>): PaletteSearch {
  const [search, setSearch] = useState<PaletteSearch>({ hits: [], searching: false, searchFailed: false });
  const requests = useRef(latestRequest()).current;

  useEffect(() => {
    const isNewest = requests.begin();
    const trimmed = query.trim();
    if (trimmed.length < MIN_SEARCH_LENGTH) {
      setSearch({ hits: [], searching: false, searchFailed: false });
      return undefined;
    }
    setSearch((current) => ({ ...current, searching: true, searchFailed: false }));
    const timer = setTimeout(() => {
      api.searchContext(trimmed, PILOT_CASE_ID).then(
        (answer) => {
          if (isNewest()) setSearch({ hits: answer.results, searching: false, searchFailed: false });
        },
        () => {
          if (isNewest()) setSearch({ hits: [], searching: false, searchFailed: true });
        },
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query, api, requests]);

  // Closing unmounts the palette: an answer still on its way is dropped.
  useEffect(() => () => void requests.begin(), [requests]);

  return search;
}
