Sub Main()
    Dim s As String
    s = "  Peak List  "
    Debug.Print "[" & Trim(s) & "][" & LTrim(s) & "][" & RTrim(s) & "]"
    s = "Hello World"
    Debug.Print Len(s); Left(s, 5); "|"; Right(s, 5); "|"; Mid(s, 7); "|"; Mid(s, 3, 2); "|"; Mid(s, 20)
    Debug.Print InStr(s, "o"); InStr(6, s, "o"); InStr(s, "x"); InStr(1, s, "WORLD", vbTextCompare); InStrRev(s, "o")
    Debug.Print Replace(s, "o", "0"); " "; Replace("aaaa", "a", "b", 1, 2); " "; UCase(s); " "; LCase(s)
    Debug.Print Space(3) & "|"; String(3, "ab"); String(2, 65); Chr(72); Asc("H"); StrReverse("abc")
    Debug.Print StrComp("a", "B"); StrComp("a", "B", vbTextCompare); StrComp("b", "b")
    Debug.Print Join(Split("x y z"), "+"); UBound(Split("")); UBound(Split("a;b;c", ";", 2))
    Debug.Print Format(1234.5, "#,##0.00"); " "; Format(0.125, "0.0%"); " "; Format(3, "000"); " "; Format(2.5, "Fixed")
    Debug.Print Format(1234567.891, "Standard"); " "; Format(-5, "0.0;(0.0)"); " "; Format(7); " "; Format(True, "Yes/No")
    Debug.Print Format(DateSerial(2024, 3, 9) + TimeSerial(14, 5, 7), "yyyy-mm-dd hh:nn:ss"); " ";
    Debug.Print Format(DateSerial(2024, 3, 9), "dddd, mmm d yyyy")
    Debug.Print "Tab" & vbTab & "End"; Len(vbCrLf)
End Sub
