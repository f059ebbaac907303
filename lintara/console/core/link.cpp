// link.cpp - the texts of a link's ends.
#include "link.h"

std::string HostPortText(const std::string& strHost, int nPort) {
    const bool bV6 = strHost.find(':') != std::string::npos;
    return (bV6 ? "[" + strHost + "]" : strHost) + ":" + std::to_string(nPort);
}

std::string EndpointText(const LinkEndpoint& endpoint) {
    return HostPortText(endpoint.address, endpoint.nPort);
}

std::string TrimBlanks(const std::string& strText) {
    const std::size_t nFirst = strText.find_first_not_of(" \t");
    if (nFirst == std::string::npos) {
        return std::string();
    }
    return strText.substr(nFirst, strText.find_last_not_of(" \t") - nFirst + 1);
}

std::optional<int> ReadBoundedNumber(const std::string& strText, int nMin, int nMax) {
    const std::string strDigits = TrimBlanks(strText);
    if (strDigits.empty() || strDigits.size() > 9 ||
        strDigits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int n = std::stoi(strDigits);
    if (n < nMin || n > nMax) {
        return std::nullopt;
    }
    return n;
}

std::optional<LinkEndpoint> ParseEndpointText(const std::string& strText) {
    std::string strAddress;
    std::size_t nColon = 0;
    if (!strText.empty() && strText.front() == '[') {
        const std::size_t nClose = strText.find(']');
        if (nClose == std::string::npos || nClose + 1 >= strText.size() ||
            strText[nClose + 1] != ':') {
            return std::nullopt;
        }
        strAddress = strText.substr(1, nClose - 1);
        nColon = nClose + 1;
    } else {
        nColon = strText.rfind(':');
        if (nColon == std::string::npos || strText.find(':') != nColon) {
            return std::nullopt;
        }
        strAddress = strText.substr(0, nColon);
    }
    const std::string strPort = strText.substr(nColon + 1);
    if (strAddress.empty() || strPort.empty() || strPort.size() > 5 ||
        strPort.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int nPort = std::stoi(strPort);
    if (nPort > 65535) {
        return std::nullopt;
    }
    return LinkEndpoint{strAddress, nPort};
}
