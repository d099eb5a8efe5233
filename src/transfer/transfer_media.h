// The transfer media: the values of the tool's TransferMedium setting and the
// medium codes Transfer_Start takes.
#pragma once
#include <cstdint>

constexpr int32_t TRANSFER_MEDIUM_CAN = 1;      // CANopen SDO
constexpr int32_t TRANSFER_MEDIUM_3964R = 2;    // serial port, RS-232 with 3964R
constexpr int32_t TRANSFER_MEDIUM_RS232 = 3;    // serial port, plain RS-232
constexpr int32_t TRANSFER_MEDIUM_YMODEM = 4;   // serial port, RS-232 with YMODEM
constexpr int32_t TRANSFER_MEDIUM_TCPIP = 5;
constexpr int32_t TRANSFER_MEDIUM_CAN_SDO = 6;  // CAN as well, from older settings files
constexpr int32_t TRANSFER_MEDIUM_UDP = 7;      // Ethernet, CAN-via-UDP

inline bool TransferMediumIsCan(int32_t medium) {
  return medium == TRANSFER_MEDIUM_CAN || medium == TRANSFER_MEDIUM_CAN_SDO;
}

// The medium's name in the transfer's log lines.
inline const char* MediumName(int medium) {
  switch (medium) {
    case TRANSFER_MEDIUM_CAN: return "CAN";
    case TRANSFER_MEDIUM_3964R: return "RS-232 / 3964R";
    case TRANSFER_MEDIUM_UDP: return "UDP";
    default: return "?medium?";
  }
}
