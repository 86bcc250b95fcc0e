import { cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import { HomeView } from './HomeView';

const composer = vi.hoisted(() => ({ props: [] as Array<Record<string, unknown>> }));
vi.mock('../composer/Composer', () => ({
  Composer: (props: Record<string, unknown>) => {
    composer.props.push(props);
    return <p>composer</p>;
  },
}));

afterEach(() => {
  cleanup();
  composer.props = [];
});

const lastProps = () => composer.props.at(-1) as { variant: string; focusKey: number; onSubmit(text: string): unknown };

describe('HomeView', () => {
  it('shows the primary composer, focused by the store’s key, sending through submitPrompt', async () => {
    const stores = makeTestStores({ workspace: { composerKey: 7 } });
    stores.actions.submitPrompt.mockResolvedValue(false);
    renderWithStores(<HomeView />, stores);
    expect(screen.getByText('composer')).toBeTruthy();
    expect(lastProps().variant).toBe('primary');
    expect(lastProps().focusKey).toBe(7);
    // The composer learns whether the question went out, to keep the text when it did not.
    await expect(lastProps().onSubmit('Qual o prazo?')).resolves.toBe(false);
    expect(stores.actions.submitPrompt).toHaveBeenCalledWith('Qual o prazo?');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the submit error above the composer', () => {
    renderWithStores(<HomeView />, makeTestStores({ workspace: { submitError: 'O chat não está conectado.' } }));
    expect(screen.getByRole('alert').textContent).toBe('O chat não está conectado.');
  });
});
