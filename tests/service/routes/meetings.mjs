// Meeting minutes (camelCase both ways): writing them from a transcript and exporting them as a
// PDF or a DOCX document.
// The switches in `state.meetingMinutes` ({delayMs, failure}) and `state.meetingExport` (the same)
// are set with PATCH /__stand-in/state and cleared by the reset.
import { fail, requireText } from '../http-util.mjs';
import { minutesExport } from '../minutes-document.mjs';

async function applySwitches(switches) {
  if (switches?.delayMs) await new Promise((resolve) => setTimeout(resolve, switches.delayMs));
  const failure = switches?.failure;
  if (failure) fail(failure.status ?? 500, failure.code ?? 'minutes_failed', failure.message ?? 'minutes generation failed');
}

export const meetingRoutes = [
  ['POST', '/meetings/minutes', async ({ state, body }) => {
    requireText(body, 'meetingId');
    if (!Array.isArray(body.segments)) fail(422, 'validation_error', 'segments are required');
    await applySwitches(state.meetingMinutes);
    const lines = body.segments.map((segment) => `- **${segment.speaker}:** ${segment.text}`);
    return { minutesMarkdown: `# ${body.title ?? 'Reunião'}\n\n${lines.join('\n')}\n` };
  }],
  ['POST', '/meetings/export', async ({ state, body }) => {
    const markdown = requireText(body, 'markdown');
    const format = requireText(body, 'format');
    await applySwitches(state.meetingExport);
    const file = minutesExport(markdown, format);
    if (!file) fail(422, 'validation_error', 'format must be docx or pdf');
    return { base64: file.bytes.toString('base64'), mime: file.mime };
  }],
];
