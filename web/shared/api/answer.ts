// A successful answer and the shape checks the operations apply to it. A body that
// is JSON null, a bare value or a list where an object is due fails with
// "invalid_response" instead of crashing the caller; fields that may be null answer null.
import { invalidAnswer } from './error';

type Fields = Record<string, unknown>;

function isObject(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export class Answer {
  constructor(
    readonly status: number,
    readonly body: unknown,
  ) {}

  /** The whole body, which must be an object. */
  whole<T>(): T {
    if (!isObject(this.body)) throw invalidAnswer(this.status);
    return this.body as T;
  }

  /** The whole body, which must be a list. */
  array<T>(): T[] {
    if (!Array.isArray(this.body)) throw invalidAnswer(this.status);
    return this.body as T[];
  }

  /** One field holding an object. */
  field<T>(key: string): T {
    const value = this.whole<Fields>()[key];
    if (!isObject(value)) throw invalidAnswer(this.status);
    return value as T;
  }

  /** One field holding an object or null (absent counts as null). */
  nullable<T>(key: string): T | null {
    const value = this.whole<Fields>()[key];
    if (value === undefined || value === null) return null;
    if (!isObject(value)) throw invalidAnswer(this.status);
    return value as T;
  }

  /** One field holding a list. */
  list<T>(key: string): T[] {
    const value = this.whole<Fields>()[key];
    if (!Array.isArray(value)) throw invalidAnswer(this.status);
    return value as T[];
  }

  /** One field holding a text. */
  text(key: string): string {
    const value = this.whole<Fields>()[key];
    if (typeof value !== 'string') throw invalidAnswer(this.status);
    return value;
  }
}
