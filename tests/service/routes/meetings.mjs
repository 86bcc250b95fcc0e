// Meeting minutes (camelCase both ways): writing them from a transcript and exporting them.
// The switches in `state.meetingMinutes` ({delayMs, failure}) and `state.meetingExport` (the same)
// are set with PATCH /__stand-in/state and cleared by the reset.
import { fail, requireText } from '../http-util.mjs';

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
    const mime = format === 'pdf' ? 'application/pdf' : 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
    return { base64: Buffer.from(markdown).toString('base64'), mime };
  }],
];
