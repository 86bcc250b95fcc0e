// The columns shared by the table's heading and its rows: name, status, date, size, actions. In a
// narrow table (the window at its minimum beside the inspector) the date and size give way, so
// the name keeps room to be read; the table's section is the container measured.
export const ROW_GRID =
  'grid grid-cols-[minmax(0,1fr)_6.75rem_5.5rem_4rem_2rem] @max-[30rem]:grid-cols-[minmax(0,1fr)_6.75rem_2rem] items-center gap-2';
/** On the date and size cells. */
export const SPARE_CELL = '@max-[30rem]:hidden';
