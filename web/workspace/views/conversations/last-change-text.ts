// When a conversation last changed, as the list shows it: "Hoje às 09:05" or "14/03/2025 às 09:05".

const two = (value: number) => String(value).padStart(2, '0');

export function lastChangeText(time: number, now: number = Date.now()): string {
  const when = new Date(time);
  const today = new Date(now);
  const clock = `${two(when.getHours())}:${two(when.getMinutes())}`;
  const sameDay =
    when.getFullYear() === today.getFullYear() && when.getMonth() === today.getMonth() && when.getDate() === today.getDate();
  if (sameDay) return `Hoje às ${clock}`;
  return `${two(when.getDate())}/${two(when.getMonth() + 1)}/${when.getFullYear()} às ${clock}`;
}

/** The last change of a thread: its update, else its creation. */
export function lastChangeOf(thread: { updatedAt: number; createdAt: number }): number {
  return Number.isFinite(thread.updatedAt) && thread.updatedAt > 0 ? thread.updatedAt : thread.createdAt;
}
