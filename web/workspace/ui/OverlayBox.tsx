// A floating overlay's box with the theme's overlay halo, painted once for the box's height
// (use-painted-shadow.ts): what changes inside an open overlay, a result list or a live
// transcript, then blurs no shadow again.
import { useRef, type HTMLAttributes } from 'react';
import { usePaintedShadow } from './use-painted-shadow';

export interface OverlayBoxProps extends HTMLAttributes<HTMLDivElement> {
  /** The box's corner radius in px, as its rounded-* class draws it. */
  radius: number;
}

export function OverlayBox({ radius, className = '', ...rest }: OverlayBoxProps) {
  const box = useRef<HTMLDivElement>(null);
  usePaintedShadow(box, 'shadow-overlay-halo', radius);
  return <div ref={box} className={`overlay-halo ${className}`} {...rest} />;
}
