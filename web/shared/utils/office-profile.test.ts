import { act, cleanup, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OfficeProfile } from '../api';
import { createOfficeProfileLoader, useOfficeProfile, type OfficeProfileLoader } from './office-profile';

afterEach(cleanup);

const profile = (website: string) => ({ website }) as OfficeProfile;

function Site({ loader, id }: { loader: OfficeProfileLoader; id: string }) {
  const current = useOfficeProfile(loader);
  return createElement('span', { 'data-testid': id }, current?.website ?? 'none');
}

function deferred() {
  let resolve!: (value: OfficeProfile | null) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<OfficeProfile | null>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('useOfficeProfile', () => {
  it('mounts during a read share it; a later mount reads again and starts from the cache', async () => {
    const reads = [deferred(), deferred()];
    const read = vi.fn(() => reads[read.mock.calls.length - 1]!.promise);
    const loader = createOfficeProfileLoader(read);
    render(createElement('div', null, createElement(Site, { loader, id: 'a' }), createElement(Site, { loader, id: 'b' })));
    expect(read).toHaveBeenCalledOnce();
    await act(async () => reads[0]!.resolve(profile('a.example')));
    expect(screen.getByTestId('a').textContent).toBe('a.example');
    expect(screen.getByTestId('b').textContent).toBe('a.example');

    render(createElement(Site, { loader, id: 'c' }));
    expect(screen.getByTestId('c').textContent).toBe('a.example');
    expect(read).toHaveBeenCalledTimes(2);
    await act(async () => reads[1]!.reject(new Error('offline')));
    expect(screen.getByTestId('c').textContent).toBe('none');
    expect(loader.cached?.website).toBe('a.example');
  });
});
