// The main area's content for the route: a conversation, or the view of the table wrapped in its page frame.
import type { Route } from '../stores/workspace-types';
import { PageFrame } from '../ui/PageFrame';
import { ConversationView, VIEW_COMPONENTS } from './view-components';
import { viewEntry } from './view-table';

export function ViewSwitch({ route }: { route: Route }) {
  if (route.kind === 'conversation') return <ConversationView key={route.threadId} threadId={route.threadId} />;
  const entry = viewEntry(route.view);
  // A view id outside the table falls back to the home view.
  const View = VIEW_COMPONENTS[entry?.id ?? 'home'];
  if (entry?.frame === undefined) return <View />;
  return (
    <PageFrame title={entry.frame.title} subtitle={entry.frame.subtitle}>
      <View />
    </PageFrame>
  );
}
