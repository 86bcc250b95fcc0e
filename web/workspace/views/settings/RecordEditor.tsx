// What the profile and office editors share: the fields over one record, its picture, the load
// failure, the save's failure and success lines, and the save itself with its busy flag.
import { useState, type ReactNode } from 'react';
import { ApiError } from '../../../shared/api';
import { Button } from '../../ui';
import { ImagePicker } from './ImagePicker';
import { Messages, Panel, errorMessage } from './Panel';
import type { ImageRoute, ImageTexts } from './send-image';

const SAVE_FAILED = 'Não foi possível salvar agora. Tente novamente.';

export type RecordSave = ReturnType<typeof useRecordSave>;

export function useRecordSave() {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const clearMessages = () => {
    setError(null);
    setSuccess(null);
  };

  /** Runs `write`, whose answer is the success text; a failure shows the service's message, else the fallback. */
  const save = async (write: () => Promise<string>) => {
    setSaving(true);
    clearMessages();
    try {
      setSuccess(await write());
    } catch (failure) {
      setError(failure instanceof ApiError ? errorMessage(failure, SAVE_FAILED) : SAVE_FAILED);
    } finally {
      setSaving(false);
    }
  };

  return { saving, error, success, setError, setSuccess, clearMessages, save };
}

/** The record's picture: what the row shows and where a new one goes; `onSent` takes the service's answer. */
export interface RecordPicture<T> {
  caption: string;
  noun: string;
  hasImage: boolean;
  preview: ReactNode;
  route: ImageRoute<T>;
  texts: ImageTexts;
  onSent(answer: T): void;
}

export function RecordEditor<T>({ title, badge, description, fields, picture, loadFailure, saves, submitLabel, submitDisabled = false, onSubmit }: {
  title: string;
  badge: string;
  description: string;
  fields: ReactNode;
  picture: RecordPicture<T>;
  loadFailure: string | null;
  saves: RecordSave;
  submitLabel: string;
  submitDisabled?: boolean;
  onSubmit(): void;
}) {
  return (
    <Panel title={title} badge={{ text: badge, tone: 'gold' }} description={description}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onSubmit();
        }}
        className="flex flex-col gap-3"
      >
        <div className="grid gap-3 sm:grid-cols-2">{fields}</div>
        <ImagePicker
          caption={picture.caption}
          noun={picture.noun}
          hasImage={picture.hasImage}
          preview={picture.preview}
          route={picture.route}
          texts={picture.texts}
          onBegin={saves.clearMessages}
          onSent={(answer) => {
            picture.onSent(answer);
            saves.setSuccess(picture.texts.done);
          }}
          onFailed={saves.setError}
        />
        <Messages error={loadFailure} />
        <Messages error={saves.error} success={saves.success} />
        <div className="flex justify-end">
          <Button type="submit" variant="primary" disabled={saves.saving || submitDisabled}>
            {saves.saving ? 'Salvando…' : submitLabel}
          </Button>
        </div>
      </form>
    </Panel>
  );
}
