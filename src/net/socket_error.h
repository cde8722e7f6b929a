#pragma once
// An error raised by the socket layer to the caller of an operation: its number,
// its text and the operation it came from ("AsyncSocket.Connect", ...).

#include <QString>
#include <exception>

class SocketError : public std::exception {
  public:
    SocketError(int number, QString description, QString source)
        : Number(number), Description(std::move(description)), Source(std::move(source)) {}

    const char* what() const noexcept override { return "socket layer error"; }

    int Number;
    QString Description;
    QString Source;
};
