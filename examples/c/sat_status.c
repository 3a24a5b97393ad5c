/* What a point-of-sale program asks first: is the SAT device there and in
   operation? ConsultarSAT with a session number, its reply split into fields. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tavsat.h>

int main(int argc, char** argv) {
  const int session = argc > 1 ? atoi(argv[1]) : 1;
  printf("library: %s\n", VersaoDllTavSAT());
  /* The text belongs to the library until this thread's next call: copy it. */
  char reply[512];
  snprintf(reply, sizeof reply, "%s", ConsultarSAT(session));
  if (strncmp(reply, "SAT Erro[", 9) == 0) {
    fprintf(stderr, "no device reply: %s\n", reply);
    return 2;
  }
  const char* names[] = {"session", "code", "message", "sefaz code", "sefaz message"};
  char* field = reply;
  for (size_t i = 0; i < sizeof names / sizeof names[0] && field != NULL; ++i) {
    char* bar = strchr(field, '|');
    if (bar != NULL) *bar = '\0';
    printf("%-14s %s\n", names[i], field);
    field = bar != NULL ? bar + 1 : NULL;
  }
  return 0;
}
