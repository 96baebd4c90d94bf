Sub Main()
    Debug.Print 2 + 3 * 4; (2 + 3) * 4; 2 ^ 3 ^ 2; -3 ^ 2; 10 / 4; 10 \ 4; 10 Mod 4; -7 Mod 3
    Debug.Print "1" + 2; "1" + "2"; "a" & 1 + 2; 1 & 2
    Debug.Print 5.5 \ 2; 7.5 Mod 2
    Debug.Print 3 = "3"; "abc" < "abd"; "B" < "a"; 10 > 9; "10" > "9"
    Debug.Print Not 1 = 2; True And False; True Or False; True Xor True; Not 0; 6 And 3; 6 Or 3
    Debug.Print "hello" Like "h*o"; "abc" Like "a?c"; "a1" Like "a#"; "b" Like "[a-c]"; "d" Like "[!a-c]"
    Debug.Print Null + 1 = Null; IsNull(Null & Null); "x" & Null
    Debug.Print 1 < 2 = True
    Debug.Print TypeName(1 + 1); TypeName(30000 + 30000); TypeName(2147483647 + 1); TypeName(1 / 1)
    Dim o As Object
    Debug.Print o Is Nothing; Not o Is Nothing
    Debug.Print &HFF; &O17; Hex(255); Hex(-1)
End Sub
