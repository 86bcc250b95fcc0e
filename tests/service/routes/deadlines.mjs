// Deadlines and their analysis (desktop sessions: ../desktop-sessions.mjs).
import { daysRemaining, dueDate } from '../dates.mjs';
import { fail } from '../http-util.mjs';
import { newId, now, recordActivity } from '../state.mjs';

function findDeadline(state, id) {
  return state.deadlines.find((item) => item.id === id) ?? fail(404, 'deadline_not_found', 'deadline not found');
}

// A deadline as answered. One that the service counts itself (`counted`: seeded, or corrected by
// the lawyer) has its due date from the movement and its days left from today, at every answer; one
// that a test hands in as detected is answered as given.
function answered(deadline) {
  const { counted, ...fields } = deadline;
  if (!counted) return fields;
  const due = dueDate(fields.movementDate, fields.days, fields.businessDays);
  return { ...fields, dueDate: due, daysRemaining: daysRemaining(due) };
}

export const deadlineRoutes = [
  // A discarded deadline is no longer listed.
  ['GET', '/deadlines', ({ state }) => ({ deadlines: state.deadlines.filter((item) => item.state !== 'descartado').map(answered) })],
  ['POST', '/deadlines/analyze', ({ state }) => {
    const total = state.cases.filter((item) => item.cnj).length;
    if (state.analysisRun) {
      // A stepped run: it stays running until the test finishes it (deadlineControl).
      Object.assign(state.analysis, { running: true, analyzed: 0, total, failed: 0, detected: 0, finishedAt: null });
      return state.analysis;
    }
    Object.assign(state.analysis, { running: false, analyzed: total, total, failed: 0, detected: 0, finishedAt: now() });
    recordActivity(state, 'deadlines_analyzed');
    return state.analysis;
  }],
  ['GET', '/deadlines/analyze/status', ({ state }) => ({ ...state.analysis })],
  ['POST', '/deadlines/:id/edit', ({ state, params, body }) => {
    const deadline = findDeadline(state, params.id);
    if (!Number.isInteger(body?.days) || body.days < 1 || body.days > 3650) fail(400, 'validation_error', 'days must be between 1 and 3650');
    // The corrected length moves the due date, and with it the days left.
    Object.assign(deadline, { days: body.days, state: 'editado', counted: true });
    return { deadline: answered(deadline) };
  }],
  ['POST', '/deadlines/:id/confirm', ({ state, params }) => {
    const deadline = Object.assign(findDeadline(state, params.id), { state: 'confirmado' });
    recordActivity(state, 'deadline_confirmed', { cnj: deadline.cnj });
    return { deadline: answered(deadline) };
  }],
  ['POST', '/deadlines/:id/discard', ({ state, params }) => {
    const deadline = Object.assign(findDeadline(state, params.id), { state: 'descartado' });
    recordActivity(state, 'deadline_discarded', { cnj: deadline.cnj });
    return { deadline: answered(deadline) };
  }],
];

/**
 * Control of the deadline analysis, under /__stand-in/deadlines:
 * POST /stepped {} makes the next analyses run until finished here (else a run ends at once);
 * POST /step {analyzed?, failed?, detected?, deadlines?, finish?} moves the running analysis on:
 *   sets the counts given, adds the deadlines given (the detected count grows by them) and, with
 *   `finish`, ends the run.
 */
export function deadlineControl(method, path, body, state) {
  if (method === 'POST' && path === '/stepped') {
    state.analysisRun = true;
    return { status: 204 };
  }
  if (method === 'POST' && path === '/step') {
    if (!state.analysis.running) return { status: 409, body: { message: 'no analysis is running' } };
    for (const key of ['analyzed', 'failed', 'detected']) {
      if (Number.isInteger(body[key])) state.analysis[key] = body[key];
    }
    for (const deadline of body.deadlines ?? []) {
      state.deadlines.push({ id: newId('dl'), state: 'detectado', createdAt: now(), ...deadline });
      state.analysis.detected += 1;
    }
    if (body.finish) Object.assign(state.analysis, { running: false, finishedAt: now() });
    return { status: 200, body: { ...state.analysis } };
  }
  return null;
}
