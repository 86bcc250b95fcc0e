// The one error type of an unsuccessful service answer.

export class ApiError extends Error {
  readonly status: number;
  readonly code: string;

  constructor(status: number, code: string, message: string) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
  }

  /** The sign-in proof was refused: the session has expired. */
  get isUnauthenticated(): boolean {
    return this.status === 401;
  }
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** Builds the error of a failed answer from its (already parsed) body; non-text fields count as absent. */
export function apiErrorFromBody(status: number, body: unknown): ApiError {
  const fields = typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  return new ApiError(status, textOrNull(fields.code) ?? `http_${status}`, textOrNull(fields.message) ?? `HTTP ${status}`);
}

/** A successful answer whose body does not have the shape the operation promises. */
export function invalidAnswer(status: number): ApiError {
  return new ApiError(status, 'invalid_response', 'Resposta inválida do serviço.');
}
