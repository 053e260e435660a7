/* A local high-score server library for the tests: it answers every request
   with a reply of the server's form at the second status query, and keeps a
   record of the calls it received (StubServlet_Calls). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The log is one NUL-terminated text with a line for each call. It grows until StubServlet_Reset
   empties it, so it still holds the calls of a client that has already been destroyed. */
static char gCalls[65536];
/* An empty text doubles as the state "no request made yet", which HiscoreServer_GetStatus reports
   as 2. */
static char gReply[8192];
/* Status queries answered since the last reply was set. */
static int gPolls;

/* Passing a null pointer to %s is undefined, so null arguments are spelled out and stay
   distinguishable from empty ones in the log. */
#define S(x) ((x) ? (x) : "(null)")

static void Record(const char* text)
{
    size_t used = strlen(gCalls);
    /* The bound is the room left after the text so far, so a full log cuts new lines short instead
       of running over the end. */
    snprintf(gCalls + used, sizeof gCalls - used, "%s\n", text);
}

static void Answer(const char* reply)
{
    snprintf(gReply, sizeof gReply, "%s", reply);
    /* Restarting the count makes each new reply look pending for one query, even when an earlier
       reply was polled to its end. */
    gPolls = 0;
}

const char* StubServlet_Calls(void) { return gCalls; }
void StubServlet_Reset(void) { gCalls[0] = 0; gReply[0] = 0; gPolls = 0; }

int HiscoreServer_CreateLocalServer(void)
{
    /* The handle 7 returned below is the number that the later log lines carry. */
    Record("create");
    return 7;
}

void HiscoreServer_SetServerInfo(int server, const char* game, const char* key, const char** modes, int modeCount,
                                 const char** medals, int medalCount)
{
    char line[1024];
    int n = snprintf(line, sizeof line, "info %d %s %s modes", server, S(game), S(key));
    for (int i = 0; i < modeCount && n < (int)sizeof line; ++i)
        n += snprintf(line + n, sizeof line - n, " %s", modes[i]);
    /* A null medal list is logged as "medals (null)", an empty one as plain "medals". */
    n += snprintf(line + n, sizeof line - n, " medals%s", medals ? "" : " (null)");
    for (int i = 0; medals && i < medalCount && n < (int)sizeof line; ++i)
        n += snprintf(line + n, sizeof line - n, " %s", medals[i]);
    Record(line);
}

void HiscoreServer_LoadServerDefFile(int server)
{
    char line[64];
    snprintf(line, sizeof line, "deffile %d", server);
    Record(line);
}

void HiscoreServer_RequestCategoryInformation(int server, const char* game)
{
    char line[256];
    snprintf(line, sizeof line, "tables %d %s", server, S(game));
    Record(line);
    Answer("<hiscore><tables><table table=\"L1\" name=\"Local\"/></tables></hiscore>");
}

int HiscoreServer_RequestScores(int server, const char* game, const char* mode, const char* table,
                                const char* account)
{
    char line[512];
    snprintf(line, sizeof line, "scores %d %s %s %s %s", server, S(game), S(mode), S(table), S(account));
    Record(line);
    /* The row marked account="true" comes second, so a client that simply takes the first row
       reports 90 instead of 80. */
    Answer("<hiscore><scores><score name=\"far\" score=\"90\" rank=\"1\"/>"
           "<score name=\"mine\" score=\"80\" rank=\"2\" account=\"true\"/></scores></hiscore>");
    return 42;
}

void HiscoreServer_SubmitScore(int server, const char* game, const char* mode, const char* name,
                               const char* password, const char* guid, const char* version, const char* gameData,
                               int score, const char* key, const char* serverData)
{
    char line[2048];
    /* Only the length of the guid is logged, so a value that differs from run to run does not
       change the expected text. */
    snprintf(line, sizeof line, "submit %d %s %s %s %s %zu %s %s %d %s %s", server, S(game), S(mode), S(name),
             S(password), guid ? strlen(guid) : 0, S(version), S(gameData), score, S(key), S(serverData));
    Record(line);
    /* The password "wrong" selects the refusal; a null or different password gets the accepting
       reply. */
    if (password && strcmp(password, "wrong") == 0)
        Answer("<hiscore><message>hiscore.error.invalidUsernameOrPassword</message></hiscore>");
    else
        Answer("<hiscore><score/></hiscore>");
}

void HiscoreServer_SubmitMedals(int server, const char* game, const char* mode, const char* name,
                                const char* password, const char* medals, const char* key)
{
    char line[2048];
    snprintf(line, sizeof line, "medals %d %s %s %s %s %s %s", server, S(game), S(mode), S(name), S(password),
             S(medals), S(key));
    Record(line);
    Answer("<hiscore><medals/></hiscore>");
}

int HiscoreServer_GetStatus(int server)
{
    (void)server;
    if (!gReply[0])
        return 2;
    /* The first query after a request gives 0 (pending) and later ones give 1 (ready), which makes
       the client poll at least twice. */
    return gPolls++ == 0 ? 0 : 1;
}

const char* HiscoreServer_GetContents(int server)
{
    (void)server;
    /* This is the static buffer itself, so the next request overwrites what the caller sees
       through the pointer. */
    return gReply;
}

void HiscoreServer_FreeLocalServer(int server)
{
    char line[64];
    snprintf(line, sizeof line, "free %d", server);
    Record(line);
}
