// Questions the service asks on a cron schedule in a chosen conversation, with pause, resume
// and cancel.
import { Trash2 } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import type { ConversationSummary, Job } from '../../../shared/api';
import { useSettingsPort } from '../../stores/settings-port';
import { Button } from '../../ui';
import { Field, INPUT, MONO, Messages, Panel, useFailureText, usePanelLoad } from './Panel';
import { formatFullDateTime, jobOutcome } from './settings-format';

const LOAD_FAILED = 'Não foi possível carregar as ações agendadas.';

function jobScheduleLine(job: Job): string {
  let line = ' (UTC)';
  if (job.enabled && job.nextRunAt) line += ` · próxima execução ${formatFullDateTime(job.nextRunAt)}`;
  if (job.lastRunAt) line += ` · última ${formatFullDateTime(job.lastRunAt)}: ${jobOutcome(job.lastStatus)}`;
  return line;
}

export function JobsPanel() {
  const port = useSettingsPort();
  const failureText = useFailureText();
  const [jobs, setJobs] = useState<Job[] | null>(null);
  const [conversations, setConversations] = useState<ConversationSummary[]>([]);
  const [destination, setDestination] = useState('');
  const [prompt, setPrompt] = useState('');
  const [schedule, setSchedule] = useState('');
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const { load, loadError } = usePanelLoad(
    () => Promise.all([port.api.listJobs(), port.api.listConversations()]),
    ([jobList, conversationList]) => {
      setJobs(jobList);
      setConversations(conversationList);
      setDestination((current) => (current === '' && conversationList.length > 0 ? conversationList[0]!.id : current));
    },
    LOAD_FAILED,
    [port],
  );

  const act = async (marker: string, run: () => Promise<unknown>) => {
    setBusy(marker);
    setError(null);
    try {
      await run();
      await load();
    } catch (failure) {
      setError(failureText(failure, 'Não foi possível atualizar a ação agendada.', () => 'Não foi possível atualizar a ação agendada.'));
    } finally {
      setBusy(null);
    }
  };

  const create = async (event: FormEvent) => {
    event.preventDefault();
    if (!canCreate) return;
    setBusy('create');
    setError(null);
    try {
      await port.api.createJob({ conversation_id: destination, prompt: prompt.trim(), schedule: schedule.trim() });
      setPrompt('');
      setSchedule('');
      await load();
    } catch (failure) {
      setError(failureText(failure, 'Não foi possível agendar a ação.'));
    } finally {
      setBusy(null);
    }
  };

  const canCreate = destination !== '' && prompt.trim() !== '' && schedule.trim() !== '' && busy === null;
  return (
    <Panel
      title="Ações agendadas"
      description="O assistente executa uma pergunta na conversa escolhida, no horário indicado — mesmo sem o app aberto. A resposta aparece na conversa."
    >
      {jobs !== null && jobs.length === 0 && <p className="m-0 text-[13px] text-ink-muted">Nenhuma ação agendada.</p>}
      {jobs !== null && jobs.length > 0 && (
        <ul aria-label="Ações agendadas" className="m-0 flex list-none flex-col gap-2 p-0">
          {jobs.map((job) => (
            <li key={job.id} className="flex items-start gap-3 rounded-lg border border-line px-3 py-2 text-[13px]">
              <div className="min-w-0 flex-1">
                <p className="m-0 truncate text-ink">{job.prompt}</p>
                <p className="m-0 text-xs text-ink-muted">
                  <code className={MONO}>{job.schedule}</code>
                  {jobScheduleLine(job)}
                </p>
                {!job.enabled && (
                  <p className="m-0 text-xs text-warning">
                    {job.pauseReason === 'confirmation' ? 'Pausada: a execução precisava da sua confirmação e nada foi feito.' : 'Pausada.'}
                  </p>
                )}
                {job.lastStatus === 'failed' && job.lastError && <p className="m-0 text-xs text-danger">{job.lastError}</p>}
              </div>
              <Button
                size="sm"
                disabled={busy !== null}
                onClick={() => void act(job.id, () => (job.enabled ? port.api.pauseJob(job.id) : port.api.resumeJob(job.id)))}
              >
                {job.enabled ? 'Pausar' : 'Retomar'}
              </Button>
              <Button
                size="sm"
                variant="ghost"
                aria-label="Cancelar ação agendada"
                disabled={busy !== null}
                onClick={() => void act(job.id, () => port.api.deleteJob(job.id))}
              >
                <Trash2 aria-hidden="true" size={14} />
              </Button>
            </li>
          ))}
        </ul>
      )}
      <form onSubmit={(event) => void create(event)} className="grid gap-3 sm:grid-cols-2">
        <Field label="Conversa de destino" wide>
          <select className={INPUT} value={destination} onChange={(event) => setDestination(event.target.value)}>
            {conversations.length === 0 ? (
              <option value="">Nenhuma conversa</option>
            ) : (
              conversations.map((conversation) => (
                <option key={conversation.id} value={conversation.id}>
                  {conversation.title}
                </option>
              ))
            )}
          </select>
        </Field>
        <Field label="Pergunta agendada" wide>
          <textarea className={`${INPUT} h-auto py-2`} rows={2} value={prompt} onChange={(event) => setPrompt(event.target.value)} />
        </Field>
        <label className="flex flex-col gap-1 text-xs font-medium text-ink-secondary sm:col-span-2">
          <span>Horário (cron, UTC — cinco campos: minuto hora dia mês dia-da-semana)</span>
          <input
            aria-label="Horário (cron)"
            className={`${INPUT} ${MONO}`}
            placeholder="0 9 * * 1-5"
            value={schedule}
            onChange={(event) => setSchedule(event.target.value)}
          />
        </label>
        <div className="flex justify-end sm:col-span-2">
          <Button type="submit" variant="primary" disabled={!canCreate}>
            {busy === 'create' ? 'Agendando…' : 'Agendar ação'}
          </Button>
        </div>
      </form>
      <Messages error={loadError} />
      <Messages error={error} />
    </Panel>
  );
}
