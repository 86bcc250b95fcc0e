// The sender's colour, and five recipient colours taken in turn by the recipient's order.
const SENDER_COLOUR = '#7c3aed';
const RECIPIENT_COLOURS = ['#2563eb', '#059669', '#d97706', '#db2777', '#0891b2'] as const;

export function signerColour(kind: 'recipient' | 'sender', recipientIndex: number): string {
  if (kind === 'sender') return SENDER_COLOUR;
  return RECIPIENT_COLOURS[Math.max(0, recipientIndex) % RECIPIENT_COLOURS.length]!;
}
