import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { makeTestStores, renderWithStores } from '../test-support/store-spies';
import { NotificationsButton } from './NotificationsButton';

afterEach(cleanup);

// The spy also flips the field, as the real store does, so the popover opens and closes.
function mount() {
  const stores = makeTestStores();
  stores.actions.setNotificationsOpen.mockImplementation((open: boolean) => stores.workspace.setState({ notificationsOpen: open }));
  renderWithStores(
    <>
      <NotificationsButton />
      <p>fora</p>
    </>,
    stores,
  );
  return stores;
}

const bell = () => screen.getByRole('button', { name: 'Notificações' });
const popover = () => screen.queryByRole('dialog', { name: 'Notificações' });

describe('NotificationsButton', () => {
  it('opens its popover with the empty notice and reports it as expanded', () => {
    mount();
    expect(bell().getAttribute('aria-expanded')).toBe('false');
    expect(popover()).toBeNull();
    fireEvent.click(bell());
    expect(bell().getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByRole('heading', { name: 'Notificações' })).toBeTruthy();
    expect(popover()?.textContent).toContain(
      'Nenhuma notificação — os avisos de prazos e movimentações chegam com os próximos marcos do piloto.',
    );
    fireEvent.click(bell());
    expect(popover()).toBeNull();
  });

  it('closes on a press outside, not on one inside, and stops listening once closed', () => {
    const stores = mount();
    fireEvent.click(bell());
    fireEvent.pointerDown(popover()!);
    expect(popover()).not.toBeNull();
    fireEvent.pointerDown(screen.getByText('fora'));
    expect(popover()).toBeNull();
    expect(stores.actions.setNotificationsOpen).toHaveBeenLastCalledWith(false);
    const calls = stores.actions.setNotificationsOpen.mock.calls.length;
    fireEvent.pointerDown(screen.getByText('fora'));
    expect(stores.actions.setNotificationsOpen).toHaveBeenCalledTimes(calls);
  });
});
