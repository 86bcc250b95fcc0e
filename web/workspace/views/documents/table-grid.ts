// The columns shared by the table's heading and its rows: name, status, date, size, actions.
export const ROW_GRID = 'grid grid-cols-[minmax(0,1fr)_6.75rem_5.5rem_4rem_2rem] items-center gap-2';
