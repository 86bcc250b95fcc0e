// The lawyer's question: plain text, never Markdown, with the files sent along.
import type { Message } from '../../stores/workspace-types';
import { FileChips } from './FileChip';

export function QuestionBubble({ message }: { message: Message }) {
  return (
    <div className="flex flex-col items-end gap-1.5">
      <FileChips files={message.attachments} className="max-w-[76%] justify-end" />
      <p className="m-0 max-w-[76%] whitespace-pre-wrap break-words rounded-2xl rounded-br-md bg-sidebar-raise px-3.5 py-2.5 text-sm text-sidebar-ink">
        {message.text ?? ''}
      </p>
    </div>
  );
}
