// A failure that the store drops (in a destructor, after a commit) still
// goes to the default trace under the database component.
#ifndef FILEDBTRACE_H
#define FILEDBTRACE_H

class TRVException;

void traceDroppedFailure(const TRVException& failure);

#endif
