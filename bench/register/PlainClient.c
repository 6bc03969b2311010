/* The registration exchange in plain C, as the reference of the benchmark: connect, read the 10-byte greeting,
 * send the request frame with the greeting's token, read the reply frame. The frame (already enciphered) comes
 * from a file, so this client measures the network exchange alone.
 *
 * Usage: bench_register_c_client <port> <frame-file> <requests> <clients>
 * Prints "answered <n> seconds <s>". */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Worker threads draw from one request quota and add to one tally, both under the same mutex, and
   run each exchange over a new loopback connection. The frame, its size, the port and the quota
   are set before the threads start and only read afterwards, so they need no lock. Each worker
   patches a private copy of the frame, because the token is written into it in place. */
static unsigned char* g_frame;
static size_t g_frameSize;
static int g_port;
static int g_requests;
static int g_next;
static int g_answered;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

/* Loops because recv may deliver fewer bytes than asked; a close or error before `size` bytes
   gives 0. */
static int ReadExact(int fd, unsigned char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = recv(fd, out + got, size - got, 0);
        if (n <= 0)
            return 0;
        got += (size_t)n;
    }
    return 1;
}

static int WriteAll(int fd, const unsigned char* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        /* MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
           SIGPIPE that would end the process. */
        ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return 0;
        sent += (size_t)n;
    }
    return 1;
}

static int Exchange(unsigned char* frame) {
    struct sockaddr_in address;
    unsigned char greeting[10], header[6], text[1024];
    int ok = 0;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)g_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, (struct sockaddr*)&address, sizeof(address)) == 0 &&
        ReadExact(fd, greeting, sizeof(greeting))) {
        /* The token keeps its offset, bytes 6 to 9, which is why main refuses a frame file under
           10 bytes. */
        memcpy(frame + 6, greeting + 6, 4);
        if (WriteAll(fd, frame, g_frameSize) && ReadExact(fd, header, sizeof(header))) {
            /* Little-endian, counting the 6 header bytes: 07 00 00 00 means one byte of text
               follows. */
            unsigned length = header[0] | header[1] << 8 | header[2] << 16 | (unsigned)header[3] << 24;
            /* The bounds keep `length - 6` from wrapping and the read inside `text`; a length of
               exactly 6 fails before text[0] is looked at. */
            ok = length >= 6 && length <= 1024 && ReadExact(fd, text, length - 6) && length > 6 && text[0] == '1';
        }
    }
    if (fd >= 0)
        close(fd);
    return ok;
}

static void* Client(void* unused) {
    unsigned char* frame = malloc(g_frameSize);
    (void)unused;
    memcpy(frame, g_frame, g_frameSize);
    for (;;) {
        int ok;
        pthread_mutex_lock(&g_lock);
        if (g_next >= g_requests) {
            pthread_mutex_unlock(&g_lock);
            break;
        }
        /* The slot is claimed before the exchange, so a failed request is used up, not retried. */
        ++g_next;
        pthread_mutex_unlock(&g_lock);
        ok = Exchange(frame);
        pthread_mutex_lock(&g_lock);
        g_answered += ok;
        pthread_mutex_unlock(&g_lock);
    }
    free(frame);
    return NULL;
}

int main(int argc, char** argv) {
    FILE* file;
    long size;
    int clients, i;
    pthread_t* threads;
    struct timespec start, end;
    if (argc != 5)
        return 2;
    g_port = atoi(argv[1]);
    g_requests = atoi(argv[3]);
    clients = atoi(argv[4]);
    file = fopen(argv[2], "rb");
    if (!file || fseek(file, 0, SEEK_END) != 0 || (size = ftell(file)) < 10)
        return 2;
    rewind(file);
    g_frameSize = (size_t)size;
    g_frame = malloc(g_frameSize);
    if (fread(g_frame, 1, g_frameSize, file) != g_frameSize)
        return 2;
    fclose(file);
    threads = calloc((size_t)clients, sizeof(pthread_t));
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (i = 0; i < clients; ++i)
        pthread_create(&threads[i], NULL, Client, NULL);
    for (i = 0; i < clients; ++i)
        pthread_join(threads[i], NULL);
    clock_gettime(CLOCK_MONOTONIC, &end);
    /* The nanosecond part may be negative: 1.9 s to 3.1 s gives 2 - 0.8 = 1.2. */
    printf("answered %d seconds %.6f\n", g_answered,
           (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
    free(threads);
    free(g_frame);
    return 0;
}
