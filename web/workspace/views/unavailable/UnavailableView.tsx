// The one placeholder for views that later versions bring. The view switch frames it with the
// view's title; a view that draws its own header passes its title here instead.
import { Hourglass } from 'lucide-react';
import { EmptyState } from '../../ui/EmptyState';
import { PageFrame } from '../../ui/PageFrame';

function Notice() {
  return (
    <EmptyState icon={Hourglass} title="Ainda não disponível" description="Esta área chega numa próxima versão do Norvalesk." />
  );
}

export function UnavailableView({ title }: { title?: string }) {
  if (title === undefined) return <Notice />;
  return (
    <PageFrame title={title}>
      <Notice />
    </PageFrame>
  );
}
