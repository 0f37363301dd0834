// Sends a file over TCP as fast as the kernel allows (sendfile), after an optional request head, and
// then prints what the peer answers until it closes. bench/receive.sh uses it as the one sender for
// both the floor and the application, so that the sender weighs the same on both sides.
//   send_file HOST PORT FILE [HEAD]
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static int writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written <= 0) {
            return -1;
        }
        data += written;
        length -= (size_t)written;
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: send_file HOST PORT FILE [HEAD]\n");
        return 2;
    }
    const int file = open(argv[3], O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (file < 0 || fstat(file, &info) != 0) {
        perror(argv[3]);
        return 1;
    }
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[2]));
    if (sock < 0 || inet_pton(AF_INET, argv[1], &address.sin_addr) != 1 ||
        connect(sock, (struct sockaddr *)&address, sizeof address) != 0) {
        perror("connect");
        return 1;
    }
    if (argc > 4 && writeAll(sock, argv[4], strlen(argv[4])) != 0) {
        perror("write");
        return 1;
    }
    off_t offset = 0;
    while (offset < info.st_size) {
        if (sendfile(sock, file, &offset, (size_t)(info.st_size - offset)) <= 0) {
            perror("sendfile");
            return 1;
        }
    }
    if (argc > 4) {
        char answer[4096];
        ssize_t got;
        while ((got = read(sock, answer, sizeof answer)) > 0) {
            fwrite(answer, 1, (size_t)got, stdout);
        }
    }
    close(sock);
    close(file);
    return 0;
}
