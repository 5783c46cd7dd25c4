-- Every statement pvhost and pvledger send while the test suite runs, one of each form (values as one run
-- had them), as SQLite takes them. Statements that read the engine's own catalogue are each engine's own.
-- Statements end with a line holding only ";;".
DELETE FROM Account WHERE nID=?1
;;
DELETE FROM InExpSort WHERE nID=?1
;;
DELETE FROM InExpSubSort WHERE nID=?1
;;
DELETE FROM InOut WHERE nID=?1
;;
DELETE FROM LNReturn WHERE nID=?1
;;
DELETE FROM LNReturn WHERE nLNID=?1
;;
DELETE FROM Loanbook WHERE nID=?1
;;
DELETE FROM [Currency] WHERE nID=?1
;;
INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('银行储蓄卡', '', 1, 1, 1)
;;
INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES (?1, ?2, ?3, 1, ?4)
;;
INSERT INTO InExpSort (sName, nType, nSerial) VALUES (?, ?, ?)
;;
INSERT INTO InExpSort (sName, nType, nSerial) VALUES (?1, ?2, ?3)
;;
INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (?, ?, ?)
;;
INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (?1, ?2, ?3)
;;
INSERT INTO InOut (nDate, nSerial, nInOut, nSurplus, nType, nAccountID, nCurrID, nSubSortID, sRemark, fConversionInOut) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)
;;
INSERT INTO InOut (nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSubSortID, sRemark, fConversionInOut, nSurplus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)
;;
INSERT INTO LNReturn (nLNID, nInOutID) VALUES (?1, ?2)
;;
INSERT INTO Loanbook (nAction, nOK, sPerson, dateIntRe, nInOutID) VALUES (?1, 0, ?2, ?3, ?4)
;;
INSERT INTO System (sKey, sValue) VALUES ('ID', ?)
;;
INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) VALUES ('人民币', '¥', 1, 1, 1, 1.0)
;;
INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) VALUES (?1, ?2, ?3, ?4, ?5, ?6)
;;
SELECT (SELECT count(*) FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND (nDate, nSerial) < (?3, ?4)), (SELECT nType FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 ORDER BY nDate, nSerial LIMIT 1), (SELECT nDate FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 ORDER BY nDate, nSerial LIMIT 1)
;;
SELECT (SELECT count(*) FROM InOut) AS nMoves, (SELECT count(*) FROM Loanbook) AS nLoans, (SELECT count(*) FROM LNReturn) AS nReturns
;;
SELECT * FROM Account ORDER BY nSerial, nID
;;
SELECT * FROM InExpSort ORDER BY nSerial, nID
;;
SELECT * FROM InExpSubSort WHERE nSerial>0 ORDER BY nSerial, nID
;;
SELECT * FROM InExpSubsort WHERE nSerial>0 ORDER BY nSerial, nID
;;
SELECT * FROM System WHERE sKey='ID'
;;
SELECT * FROM [Account] WHERE bEnable=TRUE ORDER BY nSerial, nID
;;
SELECT * FROM [Currency] ORDER BY nSerial, nID
;;
SELECT * FROM [Currency] ORDER BY nSerial, nID
;;
SELECT * FROM [Currency] WHERE bMain=true
;;
SELECT * FROM [Currency] WHERE nID=1
;;
SELECT DISTINCT sPerson FROM Loanbook ORDER BY sPerson
;;
SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign FROM InOut I LEFT JOIN Account A ON A.nID = I.nAccountID LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 LEFT JOIN InExpSort S ON S.nID = B.nParentID LEFT JOIN [Currency] C ON C.nID = I.nCurrID LEFT JOIN InOut P ON P.nDate = I.nDate AND (  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR   (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) LEFT JOIN Account PA ON PA.nID = P.nAccountID WHERE ?1 < 0 AND ?2 < 0 AND ?3 = 0 AND ?4 = 0 ORDER BY I.nDate, I.nSerial
;;
SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign FROM InOut I LEFT JOIN Account A ON A.nID = I.nAccountID LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 LEFT JOIN InExpSort S ON S.nID = B.nParentID LEFT JOIN [Currency] C ON C.nID = I.nCurrID LEFT JOIN InOut P ON P.nDate = I.nDate AND (  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR   (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) LEFT JOIN Account PA ON PA.nID = P.nAccountID WHERE ?1 < 0 AND ?2 < 0 AND I.nDate >= ?3 AND ?4 = 0 ORDER BY I.nDate, I.nSerial
;;
SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign FROM InOut I LEFT JOIN Account A ON A.nID = I.nAccountID LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 LEFT JOIN InExpSort S ON S.nID = B.nParentID LEFT JOIN [Currency] C ON C.nID = I.nCurrID LEFT JOIN InOut P ON P.nDate = I.nDate AND (  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR   (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) LEFT JOIN Account PA ON PA.nID = P.nAccountID WHERE ?1 < 0 AND ?2 < 0 AND I.nDate >= ?3 AND I.nDate <= ?4 ORDER BY I.nDate, I.nSerial
;;
SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign FROM InOut I LEFT JOIN Account A ON A.nID = I.nAccountID LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 LEFT JOIN InExpSort S ON S.nID = B.nParentID LEFT JOIN [Currency] C ON C.nID = I.nCurrID LEFT JOIN InOut P ON P.nDate = I.nDate AND (  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR   (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) LEFT JOIN Account PA ON PA.nID = P.nAccountID WHERE ?1 < 0 AND I.nCurrID = ?2 AND ?3 = 0 AND ?4 = 0 ORDER BY I.nDate, I.nSerial
;;
SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign FROM InOut I LEFT JOIN Account A ON A.nID = I.nAccountID LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 LEFT JOIN InExpSort S ON S.nID = B.nParentID LEFT JOIN [Currency] C ON C.nID = I.nCurrID LEFT JOIN InOut P ON P.nDate = I.nDate AND (  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR   (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) LEFT JOIN Account PA ON PA.nID = P.nAccountID WHERE ?1 < 0 AND I.nCurrID = ?2 AND I.nDate >= ?3 AND I.nDate <= ?4 ORDER BY I.nDate, I.nSerial
;;
SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign FROM InOut I LEFT JOIN Account A ON A.nID = I.nAccountID LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 LEFT JOIN InExpSort S ON S.nID = B.nParentID LEFT JOIN [Currency] C ON C.nID = I.nCurrID LEFT JOIN InOut P ON P.nDate = I.nDate AND (  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR   (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) LEFT JOIN Account PA ON PA.nID = P.nAccountID WHERE I.nAccountID = ?1 AND ?2 < 0 AND ?3 = 0 AND ?4 = 0 ORDER BY I.nDate, I.nSerial
;;
SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign FROM InOut I LEFT JOIN Account A ON A.nID = I.nAccountID LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 LEFT JOIN InExpSort S ON S.nID = B.nParentID LEFT JOIN [Currency] C ON C.nID = I.nCurrID LEFT JOIN InOut P ON P.nDate = I.nDate AND (  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR   (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) LEFT JOIN Account PA ON PA.nID = P.nAccountID WHERE I.nAccountID = ?1 AND ?2 < 0 AND I.nDate >= ?3 AND I.nDate <= ?4 ORDER BY I.nDate, I.nSerial
;;
SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign FROM InOut I LEFT JOIN Account A ON A.nID = I.nAccountID LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 LEFT JOIN InExpSort S ON S.nID = B.nParentID LEFT JOIN [Currency] C ON C.nID = I.nCurrID LEFT JOIN InOut P ON P.nDate = I.nDate AND (  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR   (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) LEFT JOIN Account PA ON PA.nID = P.nAccountID WHERE I.nAccountID = ?1 AND I.nCurrID = ?2 AND ?3 = 0 AND ?4 = 0 ORDER BY I.nDate, I.nSerial
;;
SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign FROM InOut I LEFT JOIN Account A ON A.nID = I.nAccountID LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 LEFT JOIN InExpSort S ON S.nID = B.nParentID LEFT JOIN [Currency] C ON C.nID = I.nCurrID LEFT JOIN InOut P ON P.nDate = I.nDate AND (  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR   (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) LEFT JOIN Account PA ON PA.nID = P.nAccountID WHERE I.nAccountID = ?1 AND I.nCurrID = ?2 AND I.nDate >= ?3 AND I.nDate <= ?4 ORDER BY I.nDate, I.nSerial
;;
SELECT InExpSort.nType FROM InExpSubSort LEFT JOIN InExpSort ON InExpSubSort.nParentID = InExpSort.nID WHERE InExpSubSort.nID=?1
;;
SELECT InExpSubSort.nID AS nID, InExpSort.nType AS nType FROM InExpSubSort JOIN InExpSort ON InExpSubSort.nParentID = InExpSort.nID ORDER BY InExpSubSort.nID
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20150101 AND nDate<=20160101) AND (InExpSort.nID IN (3,4,5) OR instr(InOut.sRemark,'''')>0)) ORDER BY [Account].nSerial DESC,nDate DESC,InOut.nSerial DESC
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20150101 AND nDate<=20160101) AND (InExpSort.nID IN (3,4,5) OR instr(InOut.sRemark,'''')>0)) ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20150101 AND nDate<=20160101) AND (InExpSort.nID IN (3,4,5) OR instr(InOut.sRemark,'''')>0)) ORDER BY nInOut
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20150301 AND nDate<=20160229)) AND nAccountID=1 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20000101 AND nDate<=21000101)) AND nCurrID=1 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20150301 AND nDate<=20160229)AND InOut.nType=1 AND InExpSort.nID=3) AND nCurrID=1 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20150301 AND nDate<=20160229)AND InOut.nType=1 AND InExpSubSort.nID=6) AND nAccountID=0 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20150301 AND nDate<=20160229)AND InOut.nType=1 AND nInOut<0) AND nAccountID=1 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT count(*) FROM r)>0 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE (nDate>=20261125 AND nDate<=20261225) ORDER BY nDate DESC, InOut.nSerial DESC
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE (nDate>=20261125 AND nDate<=20261225) ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE (nDate>=20140101 AND nDate<=20161231)AND InOut.nType=1 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE (nDate>=20150301 AND nDate<=20160229)AND(InOut.nType=5 OR InOut.nType=102) ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE InOut.nID IN (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT x FROM r) ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE InOut.nID=1 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE InOut.nType=1 AND nInOut<0 AND sSortName IS NOT NULL ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE 1 ORDER BY nDate DESC, InOut.nSerial DESC
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE 1 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE 1=1 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nAccountID=0 OR nCurrID=2 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nCurrID=2 AND nDate>=20150101 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nCurrID=1 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY InExpSort.nSerial DESC, InExpSubSort.nSerial DESC,nDate DESC,InOut.nSerial DESC
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY [Account].nSerial DESC,nDate DESC,InOut.nSerial DESC
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY [Currency].nSerial DESC,nDate DESC,InOut.nSerial DESC
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY nDate DESC, InOut.nSerial DESC
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY nInOut
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate>29991231 ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nInOut<0 ORDER BY nInOut
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nInOut<0 ORDER BY nInOut DESC
;;
SELECT 1 FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND nType=?3 LIMIT 1
;;
SELECT a.nID, a.nDate, a.nSerial FROM InOut a JOIN (SELECT nDate, nSerial FROM InOut GROUP BY nDate, nSerial HAVING count(*) > 1) d ON a.nDate = d.nDate AND a.nSerial = d.nSerial ORDER BY a.nDate, a.nSerial, a.nID
;;
SELECT aa.* FROM (SELECT v_LNReturn.*, fConversionInOut FROM v_LNReturn LEFT JOIN InOut ON v_LNReturn.nInOutID = InOut.nID) AS aa LEFT JOIN Loanbook ON aa.nLNID=Loanbook.nID WHERE nOK=0
;;
SELECT aa.* FROM (SELECT v_LNReturn.*, fConversionInOut FROM v_LNReturn LEFT JOIN InOut ON v_LNReturn.nInOutID = InOut.nID) AS aa LEFT JOIN Loanbook ON aa.nLNID=Loanbook.nID WHERE nOK=0 AND (nCurrID=1 )
;;
SELECT aa.* FROM (SELECT v_LNReturn.*, fConversionInOut FROM v_LNReturn LEFT JOIN InOut ON v_LNReturn.nInOutID = InOut.nID) AS aa LEFT JOIN Loanbook ON aa.nLNID=Loanbook.nID WHERE nOK=0 AND (nCurrID=2 AND (sPerson = 'O''Neil'))
;;
SELECT aa.* FROM (SELECT v_LNReturn.*, fConversionInOut FROM v_LNReturn LEFT JOIN InOut ON v_LNReturn.nInOutID = InOut.nID) AS aa LEFT JOIN Loanbook ON aa.nLNID=Loanbook.nID WHERE nOK=0 AND (nCurrID=1 AND (sPerson IS NULL OR sPerson = ''))
;;
SELECT aa.* FROM (SELECT v_LNReturn.*, fConversionInOut FROM v_LNReturn LEFT JOIN InOut ON v_LNReturn.nInOutID = InOut.nID) AS aa LEFT JOIN Loanbook ON aa.nLNID=Loanbook.nID WHERE nOK=0 AND (sPerson = 'x')
;;
SELECT aa.* FROM (SELECT v_LNReturn.*, fConversionInOut FROM v_LNReturn LEFT JOIN InOut ON v_LNReturn.nInOutID = InOut.nID) AS aa LEFT JOIN Loanbook ON aa.nLNID=Loanbook.nID WHERE nOK=0 AND (sPerson IS NULL OR sPerson = '')
;;
SELECT bEnable FROM Account WHERE nID=?1
;;
SELECT bMain FROM [Currency] WHERE nID=?1
;;
SELECT coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN pv_hundredths(InOut.fConversionInOut) END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN pv_hundredths(InOut.fConversionInOut) END),0), count(DISTINCT InOut.nCurrID) + coalesce(max(InOut.nCurrID IS NULL),0) FROM InOut WHERE ((nDate>=20150301 AND nDate<=20160229)) AND nAccountID=1
;;
SELECT coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN pv_hundredths(InOut.fConversionInOut) END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN pv_hundredths(InOut.fConversionInOut) END),0), count(DISTINCT InOut.nCurrID) + coalesce(max(InOut.nCurrID IS NULL),0) FROM InOut WHERE (nDate>=20261125 AND nDate<=20261225)
;;
SELECT coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN pv_hundredths(InOut.fConversionInOut) END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN pv_hundredths(InOut.fConversionInOut) END),0), count(DISTINCT InOut.nCurrID) + coalesce(max(InOut.nCurrID IS NULL),0) FROM InOut WHERE (nDate>=20140101 AND nDate<=20161231)AND InOut.nType=1
;;
SELECT coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN pv_hundredths(InOut.fConversionInOut) END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN pv_hundredths(InOut.fConversionInOut) END),0), count(DISTINCT InOut.nCurrID) + coalesce(max(InOut.nCurrID IS NULL),0) FROM InOut WHERE 1
;;
SELECT coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN pv_hundredths(InOut.fConversionInOut) END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN pv_hundredths(InOut.fConversionInOut) END),0), count(DISTINCT InOut.nCurrID) + coalesce(max(InOut.nCurrID IS NULL),0) FROM InOut WHERE nAccountID=0 OR nCurrID=2
;;
SELECT coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN pv_hundredths(InOut.fConversionInOut) END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN pv_hundredths(InOut.fConversionInOut) END),0), count(DISTINCT InOut.nCurrID) + coalesce(max(InOut.nCurrID IS NULL),0) FROM InOut WHERE nCurrID=1
;;
SELECT coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN pv_hundredths(InOut.fConversionInOut) END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN pv_hundredths(InOut.fConversionInOut) END),0), count(DISTINCT InOut.nCurrID) + coalesce(max(InOut.nCurrID IS NULL),0) FROM InOut WHERE nCurrID=2 AND nDate>=20150101
;;
SELECT coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN InOut.nInOut END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut>=0 THEN pv_hundredths(InOut.fConversionInOut) END),0), coalesce(sum(CASE WHEN InOut.nType IN (1,2) AND InOut.nInOut<0 THEN pv_hundredths(InOut.fConversionInOut) END),0), count(DISTINCT InOut.nCurrID) + coalesce(max(InOut.nCurrID IS NULL),0) FROM InOut WHERE nDate>29991231
;;
SELECT coalesce(sum(CASE WHEN nType IN (1,2) AND nInOut>=0 THEN nInOut END),0), coalesce(sum(CASE WHEN nType IN (1,2) AND nInOut<0 THEN nInOut END),0), coalesce(sum(CASE WHEN nType IN (1,2) AND nInOut>=0 THEN pv_hundredths(fConversionInOut) END),0), coalesce(sum(CASE WHEN nType IN (1,2) AND nInOut<0 THEN pv_hundredths(fConversionInOut) END),0), count(DISTINCT nCurrID) + coalesce(max(nCurrID IS NULL),0) FROM (SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE InOut.nType=1 AND nInOut<0 AND sSortName IS NOT NULL
)
;;
SELECT count(*) FROM Account WHERE nID=?1 AND bEnable=TRUE AND nType>=1 AND nType<=100
;;
SELECT count(*) FROM Account WHERE sName=?1 AND nID<>?2
;;
SELECT count(*) FROM InExpSort WHERE sName=?1 AND nID<>?2 AND (nType=0)=(?3=0)
;;
SELECT count(*) FROM InExpSubSort WHERE nID=?1
;;
SELECT count(*) FROM InExpSubSort WHERE nParentID=?1
;;
SELECT count(*) FROM InExpSubSort WHERE sName=?1 AND nID<>?2 AND nParentID=?3
;;
SELECT count(*) FROM InOut WHERE nAccountID=?1
;;
SELECT count(*) FROM InOut WHERE nAccountID=?1 AND nCurrID=?2
;;
SELECT count(*) FROM InOut WHERE nCurrID=?1
;;
SELECT count(*) FROM InOut WHERE nSubSortID IN (SELECT nID FROM InExpSubSort WHERE nParentID=?1)
;;
SELECT count(*) FROM InOut WHERE nSubSortID=?1
;;
SELECT count(*) FROM Loanbook WHERE nID=?1
;;
SELECT count(*) FROM [Currency] WHERE bMain
;;
SELECT count(*) FROM [Currency] WHERE bMain AND nID<>?1
;;
SELECT count(*) FROM [Currency] WHERE nID=?1
;;
SELECT count(*) FROM [Currency] WHERE sName=?1 AND nID<>?2
;;
SELECT count(*), count(CASE WHEN bMain THEN 1 END) FROM [Currency]
;;
SELECT fRate FROM [Currency] WHERE nID = ?1
;;
SELECT fRate FROM [Currency] WHERE nID=?1
;;
SELECT i.nID, i.nType, i.nDate, i.nAccountID, a.sName, i.nInOut FROM InOut i LEFT JOIN Account a ON a.nID = i.nAccountID WHERE (i.nType = 5 AND NOT EXISTS (SELECT 1 FROM Loanbook l WHERE l.nInOutID = i.nID)) OR (i.nType = 102 AND NOT EXISTS (SELECT 1 FROM LNReturn r WHERE r.nInOutID = i.nID)) ORDER BY i.nID
;;
SELECT l.nID, l.nInOutID, i.nID IS NOT NULL, i.nType FROM Loanbook l LEFT JOIN InOut i ON i.nID = l.nInOutID ORDER BY l.nID
;;
SELECT max(abs(nSerial)) FROM InExpSubSort WHERE nParentID=?1
;;
SELECT max(nSerial) FROM Account
;;
SELECT max(nSerial) FROM InExpSort
;;
SELECT max(nSerial) FROM [Currency]
;;
SELECT nAccountID, nCurrID, nDate, nSerial, nInOut, nType FROM InOut WHERE nID=?1
;;
SELECT nAction, nInOutID, nOK, nAccountID, nCurrID, dateIntRe IS NULL FROM Loanbook LEFT JOIN InOut ON Loanbook.nInOutID = InOut.nID WHERE Loanbook.nID=?1
;;
SELECT nAction, sPerson, dateIntRe, nDate, nInOut, nAccountID, nCurrID, sRemark, nOK, (SELECT nInOutID FROM Loanbook WHERE Loanbook.nID=v_Loanbook.nID), (SELECT count(*) FROM LNReturn WHERE nLNID=v_Loanbook.nID) FROM v_Loanbook WHERE nID=?1
;;
SELECT nDate FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND nType=?3 ORDER BY nDate, nSerial LIMIT 1
;;
SELECT nDate FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 ORDER BY nDate, nSerial LIMIT 1
;;
SELECT nID FROM Account WHERE nID NOT IN (2, 3, 4) ORDER BY nID LIMIT 1
;;
SELECT nID FROM InExpSubSort WHERE nParentID=?1 AND sName=?2
;;
SELECT nID FROM InOut WHERE nDate=?1 AND nSerial=?2
;;
SELECT nID FROM LNReturn WHERE nInOutID=?1 ORDER BY nID LIMIT 1
;;
SELECT nID FROM Loanbook WHERE nInOutID=?1 ORDER BY nID LIMIT 1
;;
SELECT nID FROM [Currency] WHERE bMain=TRUE ORDER BY nSerial DESC, nID DESC LIMIT 1
;;
SELECT nID, fRate, bMain FROM [Currency] ORDER BY nID
;;
SELECT nID, nAccountID, nCurrID, nDate, nSerial, nType, nInOut, nSurplus FROM InOut ORDER BY nAccountID, nCurrID, nDate, nSerial, nID
;;
SELECT nID, nDate, nSerial, nType, nAccountID, nCurrID, nInOut, nSurplus, nSubSortID, sRemark FROM InOut WHERE nDate=?1 AND nSerial=?2 AND nType=?3
;;
SELECT nID, nDate, nSerial, nType, nAccountID, nCurrID, nInOut, nSurplus, nSubSortID, sRemark FROM InOut WHERE nID=?1
;;
SELECT nID, nParentID, sName, nSerial, (SELECT count(*) FROM InOut WHERE nSubSortID=InExpSubSort.nID) FROM InExpSubSort WHERE ?1=0 OR nParentID=?1 ORDER BY nParentID, nSerial<=0, abs(nSerial), nID
;;
SELECT nID, nShowFormat, sSign FROM [Currency] WHERE (?1 < 0 OR nID = ?1) ORDER BY nSerial, nID
;;
SELECT nID, nType, nInOut, nSurplus, nDate, nSerial FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND (nDate, nSerial) > (?3, ?4) ORDER BY nDate, nSerial
;;
SELECT nID, sName FROM Account WHERE bEnable <> 0 AND nID <> 0 ORDER BY nSerial, nID
;;
SELECT nID, sName FROM Account WHERE bEnable=1 AND (nType>=?1 AND nType<=?2) ORDER BY nSerial, nID
;;
SELECT nID, sName FROM InExpSort WHERE (nType = 0) = ?1 ORDER BY nSerial, nID
;;
SELECT nID, sName FROM InExpSubSort WHERE nParentID = ?1 ORDER BY nSerial, nID
;;
SELECT nID, sName FROM [Currency] ORDER BY nSerial, nID
;;
SELECT nID, sName, bMain FROM [Currency] ORDER BY nSerial, nID
;;
SELECT nID, sName, bMain FROM [Currency] ORDER BY nSerial, nID
;;
SELECT nID, sName, nType, nSerial, (SELECT count(*) FROM InOut WHERE nSubSortID IN   (SELECT nID FROM InExpSubSort WHERE nParentID=InExpSort.nID)), (SELECT count(*) FROM InExpSubSort WHERE nParentID=InExpSort.nID), (SELECT count(*) FROM InExpSubSort WHERE nParentID=InExpSort.nID AND nSerial>0) FROM InExpSort ORDER BY nType<>0, nSerial, nID
;;
SELECT nID, sName, sCode, nType, bEnable, nSerial, (SELECT count(*) FROM InOut WHERE nAccountID=Account.nID) FROM Account ORDER BY nSerial, nID
;;
SELECT nID, sName, sSign, nShowFormat, fRate, bMain, nSerial, (SELECT count(*) FROM InOut WHERE nCurrID=[Currency].nID) FROM [Currency] ORDER BY nSerial, nID
;;
SELECT nInOutID FROM LNReturn WHERE nLNID=?1 ORDER BY nID
;;
SELECT nInOutID FROM Loanbook WHERE nID=?1
;;
SELECT nLNID, nInOutID FROM LNReturn WHERE nID=?1
;;
SELECT nLNID, nInOutID, nAccountID FROM LNReturn LEFT JOIN InOut ON LNReturn.nInOutID = InOut.nID WHERE LNReturn.nID=?1
;;
SELECT nLNID, nInOutID, nDate, nInOut, nAccountID, nCurrID, sRemark, nAction FROM v_LNReturn WHERE nID=?1
;;
SELECT nOK FROM Loanbook WHERE nID=?1
;;
SELECT nParentID FROM InExpSubSort WHERE nID=?1
;;
SELECT nSerial FROM InExpSubSort WHERE nID=?1
;;
SELECT nSerial FROM InOut WHERE nDate=?1 ORDER BY nSerial DESC LIMIT 1
;;
SELECT nSurplus FROM InOut WHERE nAccountID = ?1 AND nCurrID = ?2 ORDER BY nDate DESC, nSerial DESC LIMIT 1
;;
SELECT nSurplus FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND (nDate, nSerial) < (?3, ?4) ORDER BY nDate DESC, nSerial DESC LIMIT 1
;;
SELECT nSurplus FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND nDate<=?3 ORDER BY nDate DESC, nSerial DESC LIMIT 1
;;
SELECT nSurplus FROM InOut WHERE nID=?1
;;
SELECT nType FROM InExpSort WHERE nID=?1
;;
SELECT r.nID, r.nInOutID, i.nID IS NOT NULL, i.nType, r.nLNID, EXISTS (SELECT 1 FROM Loanbook l WHERE l.nID = r.nLNID) FROM LNReturn r LEFT JOIN InOut i ON i.nID = r.nInOutID ORDER BY r.nID
;;
SELECT s.sName AS sSort, s.nType AS nType, (SELECT group_concat(sName, '、') FROM InExpSubSort WHERE nParentID=s.nID) AS sSubs FROM InExpSort s ORDER BY s.nSerial, s.nID
;;
SELECT sName FROM Account WHERE nID=?1
;;
SELECT sName FROM Account WHERE nID=?1 AND sName IS NOT NULL AND sName<>''
;;
SELECT sName FROM InExpSort WHERE nID=?1
;;
SELECT sName FROM InExpSubSort WHERE nID=?1
;;
SELECT sName FROM [Currency] WHERE nID=?1
;;
SELECT sName FROM [Currency] WHERE nID=?1 AND sName IS NOT NULL AND sName<>''
;;
SELECT sRemark FROM (SELECT sRemark, nID FROM InOut ORDER BY nID DESC LIMIT 500) WHERE sRemark <> '' GROUP BY sRemark ORDER BY MAX(nID) DESC LIMIT 10
;;
SELECT sValue FROM System WHERE sKey='ID'
;;
SELECT v_LNReturn.*, Account.sName AS sBBName,nShowFormat, sSign FROM (v_LNReturn LEFT JOIN Account ON v_LNReturn.nAccountID=Account.nID) LEFT JOIN [Currency] ON v_LNReturn.nCurrID=[Currency].nID WHERE nLNID=?1 ORDER BY nDate
;;
SELECT v_Loanbook.*, [Account].sName AS sAccountName,sSign,nShowFormat, (SELECT sum(v_LNReturn.nInOut) FROM v_LNReturn WHERE v_LNReturn.nLNID = v_Loanbook.nID) AS nReMoney FROM (v_Loanbook LEFT JOIN [Account] ON v_Loanbook.nAccountID=[Account].nID) LEFT JOIN [Currency] ON v_Loanbook.nCurrID=[Currency].nID ORDER BY nDate DESC, v_Loanbook.nID DESC
;;
SELECT v_Loanbook.*, [Account].sName AS sAccountName,sSign,nShowFormat, (SELECT sum(v_LNReturn.nInOut) FROM v_LNReturn WHERE v_LNReturn.nLNID = v_Loanbook.nID) AS nReMoney FROM (v_Loanbook LEFT JOIN [Account] ON v_Loanbook.nAccountID=[Account].nID) LEFT JOIN [Currency] ON v_Loanbook.nCurrID=[Currency].nID WHERE sPerson = 'x'ORDER BY nDate DESC, v_Loanbook.nID DESC
;;
SELECT v_Loanbook.*, [Account].sName AS sAccountName,sSign,nShowFormat, (SELECT sum(v_LNReturn.nInOut) FROM v_LNReturn WHERE v_LNReturn.nLNID = v_Loanbook.nID) AS nReMoney FROM (v_Loanbook LEFT JOIN [Account] ON v_Loanbook.nAccountID=[Account].nID) LEFT JOIN [Currency] ON v_Loanbook.nCurrID=[Currency].nID WHERE sPerson IS NULL OR sPerson = ''ORDER BY nDate DESC, v_Loanbook.nID DESC
;;
SELECT v_Loanbook.*, [Account].sName AS sAccountName,sSign,nShowFormat, (SELECT sum(v_LNReturn.nInOut) FROM v_LNReturn WHERE v_LNReturn.nLNID = v_Loanbook.nID) AS nReMoney FROM (v_Loanbook LEFT JOIN [Account] ON v_Loanbook.nAccountID=[Account].nID) LEFT JOIN [Currency] ON v_Loanbook.nCurrID=[Currency].nID WHERE v_Loanbook.nCurrID=2 AND (sPerson = 'O''Neil')ORDER BY nDate DESC, v_Loanbook.nID DESC
;;
SELECT v_Loanbook.*, [Account].sName AS sAccountName,sSign,nShowFormat, (SELECT sum(v_LNReturn.nInOut) FROM v_LNReturn WHERE v_LNReturn.nLNID = v_Loanbook.nID) AS nReMoney FROM (v_Loanbook LEFT JOIN [Account] ON v_Loanbook.nAccountID=[Account].nID) LEFT JOIN [Currency] ON v_Loanbook.nCurrID=[Currency].nID WHERE v_Loanbook.nCurrID=1 AND (sPerson IS NULL OR sPerson = '')ORDER BY nDate DESC, v_Loanbook.nID DESC
;;
SELECT v_Loanbook.*, [Account].sName AS sAccountName,sSign,nShowFormat, (SELECT sum(v_LNReturn.nInOut) FROM v_LNReturn WHERE v_LNReturn.nLNID = v_Loanbook.nID) AS nReMoney FROM (v_Loanbook LEFT JOIN [Account] ON v_Loanbook.nAccountID=[Account].nID) LEFT JOIN [Currency] ON v_Loanbook.nCurrID=[Currency].nID WHERE v_Loanbook.nCurrID=1 ORDER BY nDate DESC, v_Loanbook.nID DESC
;;
UPDATE Account SET bEnable=?1 WHERE nID=?2
;;
UPDATE Account SET sName=?1 WHERE nID=?2
;;
UPDATE InExpSort SET sName=?1 WHERE nID=?2
;;
UPDATE InExpSubSort SET nParentID=?1, nSerial=?2 WHERE nID=?3
;;
UPDATE InExpSubSort SET nParentID=?1, nSerial=CASE WHEN nSerial>0 THEN ?2 ELSE -?2 END WHERE nID=?3
;;
UPDATE InExpSubSort SET nSerial=?1 WHERE nID=?2
;;
UPDATE InOut SET fConversionInOut = nInOut / 100.0 * (SELECT fRate FROM [Currency] WHERE nID=InOut.nCurrID) WHERE (?1=0 OR nCurrID=?1) AND nCurrID IN (SELECT nID FROM [Currency])
;;
UPDATE InOut SET nInOut=?1, fConversionInOut=?2 WHERE nID=?3
;;
UPDATE InOut SET nSubSortID=?1 WHERE nSubSortID=?2
;;
UPDATE InOut SET nSurplus = nSurplus + ?5 WHERE nAccountID=?1 AND nCurrID=?2 AND (nDate, nSerial) > (?3, ?4)
;;
UPDATE InOut SET nSurplus = nSurplus + ?5 WHERE nAccountID=?1 AND nCurrID=?2 AND (nDate, nSerial) > (?3, ?4) AND (nDate, nSerial) < (?6, ?7)
;;
UPDATE InOut SET sRemark=?1, nSubSortID=?2 WHERE nID=?3
;;
UPDATE InOut SET sRemark=?1, nSubSortID=?2, nInOut=?3, nSurplus=?4, fConversionInOut=?5 WHERE nID=?6
;;
UPDATE LNReturn SET nInOutID=?1 WHERE nID=?2
;;
UPDATE Loanbook SET nAction=?1, sPerson=?2, dateIntRe=?3, nInOutID=?4 WHERE nID=?5
;;
UPDATE Loanbook SET nOK=?1 WHERE nID=?2
;;
UPDATE Loanbook SET nOK=1 WHERE nID=?1
;;
UPDATE [Currency] SET fRate = CASE WHEN nID=?1 THEN 1.0 ELSE fRate / ?2 END, bMain = (nID=?1)
;;
UPDATE [Currency] SET fRate=?1 WHERE nID=?2
;;
SELECT nID, sName FROM InExpSort WHERE (nType = 0) = ?1 ORDER BY nSerial, nID
;;
SELECT nID, nInOut, nDate, nSerial FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND (nDate, nSerial) > (?3, ?4) AND nType=2 ORDER BY nDate, nSerial LIMIT 1
;;
UPDATE InOut SET nSurplus = pv_long(nSurplus + ?5) WHERE nAccountID=?1 AND nCurrID=?2 AND (nDate, nSerial) > (?3, ?4)
;;
DELETE FROM InOut
;;
DELETE FROM Account
;;
DELETE FROM [Currency]
;;
DELETE FROM InExpSort
;;
DELETE FROM InExpSubSort
;;
DELETE FROM System
;;
DELETE FROM Loanbook
;;
DELETE FROM LNReturn
;;
DELETE FROM ImportedRow
;;
DELETE FROM ImportRule
;;
DELETE FROM ImportMapping
;;
SELECT * FROM InOut ORDER BY nID
;;
INSERT INTO InOut (nID, nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSubSortID, sRemark, fConversionInOut, nSurplus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)
;;
SELECT * FROM Account ORDER BY nID
;;
INSERT INTO Account (nID, sName, sCode, nType, bEnable, nSerial) VALUES (?1, ?2, ?3, ?4, ?5, ?6)
;;
SELECT * FROM [Currency] ORDER BY nID
;;
INSERT INTO [Currency] (nID, sName, sSign, nShowFormat, bMain, nSerial, fRate) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
;;
SELECT * FROM InExpSort ORDER BY nID
;;
INSERT INTO InExpSort (nID, sName, nType, nSerial) VALUES (?1, ?2, ?3, ?4)
;;
SELECT * FROM InExpSubSort ORDER BY nID
;;
INSERT INTO InExpSubSort (nID, nParentID, sName, nSerial) VALUES (?1, ?2, ?3, ?4)
;;
SELECT * FROM System ORDER BY nID
;;
INSERT INTO System (nID, sKey, sValue) VALUES (?1, ?2, ?3)
;;
SELECT * FROM Loanbook ORDER BY nID
;;
INSERT INTO Loanbook (nID, nAction, nOK, sPerson, dateIntRe, nInOutID) VALUES (?1, ?2, ?3, ?4, ?5, ?6)
;;
SELECT * FROM LNReturn ORDER BY nID
;;
INSERT INTO LNReturn (nID, nLNID, nInOutID) VALUES (?1, ?2, ?3)
;;
SELECT * FROM ImportedRow ORDER BY nID
;;
INSERT INTO ImportedRow (nID, sSource, sTransactionNo, nInOutID) VALUES (?1, ?2, ?3, ?4)
;;
SELECT * FROM ImportRule ORDER BY nID
;;
INSERT INTO ImportRule (nID, nSerial, nField, nMatch, sText, nSubSortID, nAccountID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
;;
SELECT * FROM ImportMapping ORDER BY nID
;;
INSERT INTO ImportMapping (nID, sName, sEncoding, sSeparator, nSkipRows, nDateColumn, sDateFormat, nAmountColumn, nIncomeColumn, nExpenseColumn, nDescriptionColumn, nCounterpartyColumn, nTransactionNoColumn) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat, InOut.nInOut FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat, InExpSort.nSerial, InExpSubSort.nSerial FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat, [Account].nSerial FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY nDate, InOut.nSerial
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat, [Currency].nSerial FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0) ORDER BY nDate, InOut.nSerial
;;
INSERT INTO InOut (nID, ndate, nserial, ntype, ninout, naccountid, ncurrid, nsubsortid, sremark, fconversioninout, nsurplus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)
;;
INSERT INTO Account (nID, sname, scode, ntype, benable, nserial) VALUES (?1, ?2, ?3, ?4, ?5, ?6)
;;
INSERT INTO [Currency] (nID, sname, ssign, nshowformat, bmain, nserial, frate) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
;;
INSERT INTO InExpSort (nID, sname, ntype, nserial) VALUES (?1, ?2, ?3, ?4)
;;
INSERT INTO InExpSubSort (nID, nparentid, sname, nserial) VALUES (?1, ?2, ?3, ?4)
;;
INSERT INTO System (nID, skey, svalue) VALUES (?1, ?2, ?3)
;;
INSERT INTO Loanbook (nID, naction, nok, sperson, dateintre, ninoutid) VALUES (?1, ?2, ?3, ?4, ?5, ?6)
;;
INSERT INTO LNReturn (nID, nlnid, ninoutid) VALUES (?1, ?2, ?3)
;;
INSERT INTO ImportedRow (nID, ssource, stransactionno, ninoutid) VALUES (?1, ?2, ?3, ?4)
;;
INSERT INTO ImportRule (nID, nserial, nfield, nmatch, stext, nsubsortid, naccountid) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
;;
INSERT INTO ImportMapping (nID, sname, sencoding, sseparator, nskiprows, ndatecolumn, sdateformat, namountcolumn, nincomecolumn, nexpensecolumn, ndescriptioncolumn, ncounterpartycolumn, ntransactionnocolumn) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE 1
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE nCurrID=1
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE nCurrID=2 AND nDate>=20150101
;;
SELECT pv_totals(nType IN (1,2), nInOut, fConversionInOut, nCurrID) FROM (SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE InOut.nType=1 AND nInOut<0 AND sSortName IS NOT NULL
)
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE nAccountID=0 OR nCurrID=2
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat, InOut.nInOut FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20150101 AND nDate<=20160101) AND (InExpSort.nID IN (3,4,5) OR instr(InOut.sRemark,'''')>0)) ORDER BY nDate, InOut.nSerial
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE nDate>29991231
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat, [Account].nSerial FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ((nDate>=20150101 AND nDate<=20160101) AND (InExpSort.nID IN (3,4,5) OR instr(InOut.sRemark,'''')>0)) ORDER BY nDate, InOut.nSerial
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE ((nDate>=20150301 AND nDate<=20160229)) AND nAccountID=1
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE (nDate>=20140101 AND nDate<=20161231)AND InOut.nType=1
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat, InOut.nInOut FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nInOut<0 ORDER BY nDate, InOut.nSerial
;;
SELECT (SELECT min(nDate) FROM InOut), (SELECT max(nDate) FROM InOut)
;;
SELECT sSign, nShowFormat FROM [Currency] WHERE nID=?1
;;
SELECT coalesce(sum(nInOut),0) FROM InOut WHERE nDate<20160101 AND nCurrID=1
;;
SELECT nDate, nType, nInOut FROM InOut WHERE nDate>=20160101 AND nDate<=20161231 AND nCurrID=1
;;
SELECT o.nDate, o.nType, o.nInOut, o.nInOut, o.nSubSortID, o.sRemark, EXISTS (SELECT 1 FROM Loanbook WHERE Loanbook.nInOutID=o.nID) FROM InOut AS o WHERE o.nID IN (SELECT Loanbook.nInOutID FROM Loanbook WHERE Loanbook.nInOutID IS NOT NULL UNION ALL SELECT LNReturn.nInOutID FROM LNReturn WHERE LNReturn.nInOutID IS NOT NULL) AND o.nDate>=20160101 AND o.nDate<=20161231 AND o.nCurrID=1 AND (CASE WHEN EXISTS (SELECT 1 FROM Loanbook WHERE Loanbook.nInOutID=o.nID) THEN o.nType<>5 ELSE o.nType<>102 END)
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE (nDate>=20160301 AND nDate<=20160331) AND InOut.nType=1 AND nInOut<0 AND InOut.nID NOT IN (SELECT Loanbook.nInOutID FROM Loanbook WHERE Loanbook.nInOutID IS NOT NULL) AND InOut.nID NOT IN (SELECT LNReturn.nInOutID FROM LNReturn WHERE LNReturn.nInOutID IS NOT NULL) AND nCurrID=1
;;
SELECT nID FROM [Currency] WHERE bMain ORDER BY nSerial, nID
;;
SELECT coalesce(sum(pv_hundredths(fConversionInOut)),0) FROM InOut WHERE nDate<20150101
;;
SELECT nDate, nType, nInOut, pv_hundredths(fConversionInOut) FROM InOut NOT INDEXED WHERE nDate>=20150101 AND nDate<=20171230
;;
SELECT o.nDate, o.nType, o.nInOut, pv_hundredths(o.fConversionInOut), o.nSubSortID, o.sRemark, EXISTS (SELECT 1 FROM Loanbook WHERE Loanbook.nInOutID=o.nID) FROM InOut AS o WHERE o.nID IN (SELECT Loanbook.nInOutID FROM Loanbook WHERE Loanbook.nInOutID IS NOT NULL UNION ALL SELECT LNReturn.nInOutID FROM LNReturn WHERE LNReturn.nInOutID IS NOT NULL) AND o.nDate>=20150101 AND o.nDate<=20171230 AND (CASE WHEN EXISTS (SELECT 1 FROM Loanbook WHERE Loanbook.nInOutID=o.nID) THEN o.nType<>5 ELSE o.nType<>102 END)
;;
SELECT s.nID, p.nID, s.sName, s.nSerial FROM InExpSubSort AS s LEFT JOIN InExpSort AS p ON p.nID=s.nParentID
;;
SELECT nID, sName, nType, nSerial FROM InExpSort
;;
SELECT nDate, nType, nInOut, pv_hundredths(fConversionInOut), nSubSortID FROM InOut NOT INDEXED WHERE nDate>=20150101 AND nDate<=20171230
;;
SELECT nDate, nType, nInOut, pv_hundredths(fConversionInOut), nAccountID FROM InOut NOT INDEXED WHERE nDate<=20171230
;;
SELECT sName, sCode, nSerial FROM [Account] WHERE nID=?1
;;
SELECT count(*) FROM InExpSort WHERE nID=?1
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE 1=1
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE nDate>=20160101
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate>=20160101 ORDER BY nDate, InOut.nSerial
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE nAccountID=1
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nAccountID=1 ORDER BY nDate, InOut.nSerial
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE InOut.nType=2
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE InOut.nType=2 ORDER BY nDate, InOut.nSerial
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE InOut.nID BETWEEN 11 AND 16
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE InOut.nID BETWEEN 11 AND 16 ORDER BY nDate, InOut.nSerial
;;
SELECT pv_totals(nType IN (1,2), nInOut, fConversionInOut, nCurrID) FROM (SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE sSortName<>'' AND nCurrID=1
)
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE sSortName<>'' AND nCurrID=1 ORDER BY nDate, InOut.nSerial
;;
SELECT pv_totals(nType IN (1,2), nInOut, fConversionInOut, nCurrID) FROM (SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE sBBName='工资卡'
)
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE sBBName='工资卡' ORDER BY nDate, InOut.nSerial
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE nDate<0
;;
SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE nDate<0 ORDER BY nDate, InOut.nSerial
;;
SELECT count(*) FROM Account WHERE nID=?1
;;
SELECT nID FROM [Currency] WHERE bMain<>0 ORDER BY nSerial, nID LIMIT 1
;;
SELECT B.nID, A.sName, B.sName, A.nType FROM InExpSubSort B JOIN InExpSort A ON A.nID = B.nParentID WHERE B.nSerial > 0 ORDER BY (A.nType <> 0), A.nSerial, A.nID, B.nSerial, B.nID
;;
SELECT nID, nField, nMatch, sText, nSubSortID, nAccountID FROM ImportRule ORDER BY nSerial, nID
;;
SELECT sTransactionNo FROM ImportedRow WHERE sSource=?1
;;
INSERT INTO ImportedRow (sSource, sTransactionNo, nInOutID) VALUES (?1, ?2, ?3), (?1, ?4, ?5), (?1, ?6, ?7)
;;
SELECT sName, sEncoding, sSeparator, nSkipRows, nDateColumn, sDateFormat, nAmountColumn, nIncomeColumn, nExpenseColumn, nDescriptionColumn, nCounterpartyColumn, nTransactionNoColumn FROM ImportMapping WHERE sName=?1
;;
SELECT sName FROM ImportMapping ORDER BY sName
;;
SELECT A.nType FROM InExpSubSort B JOIN InExpSort A ON A.nID = B.nParentID WHERE B.nID=?1
;;
SELECT nDate, nInOut, sRemark FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND nDate BETWEEN ?3 AND ?4
;;
SELECT nID, sName FROM Account WHERE bEnable <> 0 ORDER BY nSerial, nID
;;
SELECT nID, sName FROM [Currency] ORDER BY nSerial, nID
;;
SELECT nDate, nType, nInOut, pv_hundredths(fConversionInOut) FROM InOut WHERE nDate>=20260101 AND nDate<=20261231
;;
DELETE FROM Account WHERE nID=?1
;;
SELECT pv_totals(InOut.nType IN (1,2), InOut.nInOut, InOut.fConversionInOut, InOut.nCurrID) FROM InOut WHERE (nDate>=20261125 AND nDate<=20261225)
;;
UPDATE InOut SET nSurplus = pv_long(nSurplus + ?5) WHERE nAccountID=?1 AND nCurrID=?2 AND (nDate, nSerial) > (?3, ?4) AND (nDate, nSerial) < (?6, ?7)
;;
