#pragma once

#include <QSerialPort>
#include <QString>

// How the user names a parity: in the settings box, in a refused setting, and in "8N1".
inline const char* ParityName(QSerialPort::Parity parity)
{
    return parity == QSerialPort::EvenParity ? "Even"
        : parity == QSerialPort::OddParity   ? "Odd"
                                             : "None";
}

inline char ParityLetter(QSerialPort::Parity parity) { return ParityName(parity)[0]; }
