export { Badge, type BadgeTone } from './Badge';
export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from './Button';
export { EmptyState } from './EmptyState';
export { Kbd, type KbdTone } from './Kbd';
export { PageFrame } from './PageFrame';
export { Spinner } from './Spinner';
export { Tabs, type TabItem } from './Tabs';
export { useFileDrop } from './use-file-drop';
