// Announces call intelligence, which is not active yet: nothing is recorded here.
import { PhoneCall } from 'lucide-react';
import { EmptyState } from '../../ui/EmptyState';

export function CallPlaceholderView() {
  return (
    <div className="flex h-full items-center justify-center overflow-y-auto bg-surface">
      <EmptyState
        icon={PhoneCall}
        title="Call Intelligence chega com o próximo marco do piloto"
        description="Transcrição local, resumo e itens de ação durante calls e audiências ainda não estão ativos — nenhum áudio é capturado ou transcrito hoje."
      />
    </div>
  );
}
