/* Calls one export of each library through its installed header. */
#include <qxcouch.h>
#include <spectrel.h>
#include <stdio.h>

int main(void) {
  const char* difference = Spectrel_DeltaE2000("{\"L\":50,\"a\":2.6772,\"b\":-79.7751}",
                                               "{\"L\":50,\"a\":0,\"b\":-82.7485}");
  printf("%s %s\n", difference, QXCouch_LastError());
  return 0;
}
