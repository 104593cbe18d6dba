#include <cstring>

#include "m16flash/m16flash_internal.h"
#include "records/rec_bytes.h"

namespace {

// Wrong answer codes seen by the function request in progress.
uint8_t ubM16FlashFuncReqErrCnt = 0;

// Starts the request bytes: code, CPU address, and zeros for the argument bytes.
uint8_t* M16FlashRequest(uint8_t code, uint8_t cpu) {
    std::memset(ubM16FlashTXbuffer, 0, 8);
    ubM16FlashTXbuffer[0] = code;
    ubM16FlashTXbuffer[1] = cpu;
    return ubM16FlashTXbuffer;
}

// Runs the built request; M16_OK only when the answer carries the expected code.
uint8_t M16FlashExchange(uint8_t expected, uint8_t retries) {
    const uint8_t r =
        M16FlashDataExchange(ubM16FlashTXbuffer, ubM16FlashRXbuffer, retries, udM16FlashComTimeoutMs);
    if (r != M16_OK) {
        return r;
    }
    return ubM16FlashRXbuffer[0] == expected ? M16_OK : M16_WRONG_ANSWER;
}

uint8_t M16FlashCount4(uint8_t count) {
    return count < 4 ? count : 4;
}

// Which of the request bytes 4-7 carry the argument of a function (bit 0 = byte 4). The callers
// hand in a four-byte buffer that doubles as the answer's place and so still holds the previous
// answer; every byte a function does not take goes out as 0, because a bootloader may read it.
// A function not listed here takes all four bytes as given.
uint8_t M16FlashFuncArgBytes(uint8_t function) {
    switch (function) {
        case M16_FUNC_CRC_START:    // start address
        case M16_FUNC_CRC_LENGTH:   // length
        case M16_FUNC_BLOCK_TIMES:  // two times
        case M16_FUNC_ERASE_SIZE:   // size
            return 0x0F;
        case M16_FUNC_BLOCK_CRC:  // byte 5: transfer length in units of 256 bytes
            return 0x02;
        case M16_FUNC_SDO_TIME:  // bytes 4-5: one time
            return 0x03;
        case M16_FUNC_CRC_PREPARE:
        case M16_FUNC_BOOT_VERSION:
        case M16_FUNC_BAUD:  // the speed code travels in the parameter byte
        case M16_FUNC_BLOCK_SIZE:
        case M16_FUNC_APP_VERSION:
        case M16_FUNC_APP_LENGTH:
        case M16_FUNC_APP_CHECKSUM:
        case M16_FUNC_APP_START:
        case M16_FUNC_BOOT_INFO:
            return 0x00;
        default:
            return 0x0F;
    }
}

}  // namespace

void M16FlashDataExchangeReset() {
    M16FlashExchangeGiveUp();
    ubM16FlashFuncReqErrCnt = 0;
    M16FlashSettleReset();
}

void M16FlashStartAfresh() {
    M16FlashDataExchangeReset();
    M16FlashRttReset();
}

uint8_t M16FlashModeNop(uint8_t retries) {
    M16FlashRequest(M16_REQ_NOP, 0);
    return M16FlashExchange(M16_REQ_NOP | M16_ANSWER_BIT, retries);
}

uint8_t M16FlashModeReset(uint8_t cpu, uint8_t retries) {
    M16FlashRequest(M16_REQ_RESET, cpu);
    return M16FlashExchange(M16_REQ_RESET | M16_ANSWER_BIT, retries);
}

uint8_t M16FlashModeStatus(uint8_t cpu, uint32_t& status, uint8_t retries) {
    M16FlashRequest(M16_REQ_STATUS, cpu);
    const uint8_t r = M16FlashExchange(M16_REQ_STATUS | M16_ANSWER_BIT, retries);
    if (r == M16_OK) {
        status = RecGetLe32(&ubM16FlashRXbuffer[4]);
    }
    return r;
}

uint8_t M16FlashModeFWload(uint8_t cpu, uint8_t mode, uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_FW_LOAD, cpu);
    tx[2] = mode;
    return M16FlashExchange(M16_REQ_FW_LOAD | M16_ANSWER_BIT, retries);
}

uint8_t M16FlashModeAppStart(uint32_t address, uint8_t cpu, uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_APP_START, cpu);
    RecPutLe32(&tx[4], address);
    return M16FlashDataExchange(ubM16FlashTXbuffer, ubM16FlashRXbuffer, retries, udM16FlashComTimeoutMs);
}

uint8_t M16FlashFlashErase(uint8_t cpu, uint32_t address, uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_ERASE, cpu);
    RecPutLe32(&tx[4], address);
    return M16FlashExchange(M16_REQ_ERASE | M16_ANSWER_BIT, retries);
}

uint8_t M16FlashProg(uint8_t cpu, uint16_t length, uint32_t address, uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_PROG, cpu);
    RecPutLe16(&tx[2], length);
    RecPutLe32(&tx[4], address);
    return M16FlashExchange(M16_REQ_PROG | M16_ANSWER_BIT, retries);
}

uint8_t M16FlashRead(uint8_t cpu, uint8_t count, uint32_t address, uint8_t* out, uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_READ, cpu);
    tx[2] = count;
    RecPutLe32(&tx[4], address);
    const uint8_t r = M16FlashExchange(M16_REQ_READ | M16_ANSWER_BIT, retries);
    if (r == M16_OK) {
        std::memcpy(out, &ubM16FlashRXbuffer[4], M16FlashCount4(count));
    }
    return r;
}

uint8_t M16FlashBufferClear(uint8_t cpu, uint8_t retries) {
    M16FlashRequest(M16_REQ_BUFFER_CLEAR, cpu);
    return M16FlashExchange(M16_REQ_BUFFER_CLEAR | M16_ANSWER_BIT, retries);
}

uint8_t M16FlashBufferWrite(uint8_t cpu, uint8_t offsetLow, uint8_t offsetHigh, const uint8_t* data4,
                            uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_BUFFER_WRITE, cpu);
    tx[2] = offsetLow;
    tx[3] = offsetHigh;
    std::memcpy(&tx[4], data4, 4);
    return M16FlashExchange(M16_REQ_BUFFER_WRITE | M16_ANSWER_BIT, retries);
}

uint8_t M16FlashBufferWriteM16(uint8_t cpu, uint8_t offsetLow, uint8_t count, const uint8_t* data,
                               uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_BUFFER_WRITE, cpu);
    tx[2] = offsetLow;
    tx[3] = count;
    std::memcpy(&tx[4], data, M16FlashCount4(count));
    return M16FlashExchange(M16_REQ_BUFFER_WRITE | M16_ANSWER_BIT, retries);
}

uint8_t M16FlashBufferRead(uint8_t cpu, uint8_t offsetLow, uint8_t count, uint8_t* out, uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_BUFFER_READ, cpu);
    tx[2] = offsetLow;
    tx[3] = count;
    const uint8_t r = M16FlashExchange(M16_REQ_BUFFER_READ | M16_ANSWER_BIT, retries);
    if (r == M16_OK) {
        std::memcpy(out, &ubM16FlashRXbuffer[4], M16FlashCount4(count));
    }
    return r;
}

uint8_t M16FlashFuncReq(uint8_t cpu, uint8_t function, uint8_t parameter, uint8_t* data4, uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_FUNCTION, cpu);
    tx[2] = function;
    tx[3] = parameter;
    const uint8_t used = M16FlashFuncArgBytes(function);
    for (int i = 0; i < 4; ++i) {
        tx[4 + i] = (used & (1u << i)) != 0 ? data4[i] : 0;
    }
    uint8_t r = M16FlashExchange(M16_REQ_FUNCTION | M16_ANSWER_BIT, retries);
    if (r == M16_WRONG_ANSWER) {
        // The exchange is idle again, so returning "running" sends the request anew.
        ++ubM16FlashFuncReqErrCnt;
        if (ubM16FlashFuncReqErrCnt < retries) {
            return M16_RUNNING;
        }
    }
    if (r == M16_RUNNING) {
        return r;
    }
    ubM16FlashFuncReqErrCnt = 0;
    if (r == M16_OK) {
        std::memcpy(data4, &ubM16FlashRXbuffer[4], 4);
    }
    return r;
}

uint8_t M16FlashGetVersion(uint8_t cpu, uint16_t& a, uint16_t& b, uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_FUNCTION, cpu);
    tx[2] = M16_FUNC_BOOT_VERSION;
    const uint8_t r = M16FlashExchange(M16_REQ_FUNCTION | M16_ANSWER_BIT, retries);
    if (r == M16_OK) {
        b = ubM16FlashRXbuffer[4];
        a = ubM16FlashRXbuffer[5];
    }
    return r;
}

uint8_t M16FlashSetGatewayTimeout(uint8_t firstByte, uint16_t time, uint8_t retries) {
    uint8_t* tx = M16FlashRequest(M16_REQ_GATEWAY_TIMEOUT, firstByte);
    RecPutLe16(&tx[4], time);
    return M16FlashExchange(M16_REQ_GATEWAY_TIMEOUT | M16_ANSWER_BIT, retries);
}

uint8_t M16FlashUpdateStart(uint8_t cpu, uint8_t retries) {
    M16FlashRequest(M16_REQ_UPDATE_START, cpu);
    return M16FlashExchange(M16_ANSWER_UPDATE_START, retries);
}
